#include "app/startup/interrupt_signals.h"

#include <signal.h>

namespace brilvane {
namespace {

std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

struct sigaction previous_int {};
struct sigaction previous_term {};

void on_interrupt(int) { interrupt_requested.store(true); }

}  // namespace

InterruptSignals::InterruptSignals() {
  interrupt_requested.store(false);
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_int);
  ::sigaction(SIGTERM, &action, &previous_term);
}

InterruptSignals::~InterruptSignals() {
  ::sigaction(SIGINT, &previous_int, nullptr);
  ::sigaction(SIGTERM, &previous_term, nullptr);
}

const std::atomic<bool>& InterruptSignals::requested() const { return interrupt_requested; }

}  // namespace brilvane
