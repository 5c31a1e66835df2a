#include "app/startup/interrupt_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "app/startup/termination_watch.h"

namespace brilvane {
namespace {

// At file scope because a signal handler receives no object; this shared state is why two guards
// cannot live side by side.
std::atomic<bool> interrupt_requested{false};
std::atomic<int> first_signal{0};
std::atomic<int> wake_write_fd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

void on_signal(int signal_number) {
  const int saved_errno = errno;
  int none = 0;
  first_signal.compare_exchange_strong(none, signal_number);
  interrupt_requested.store(true);
  if (const int fd = wake_write_fd.load(); fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);  // a full pipe has woken its reader already
  }
  notify_termination_watch(signal_number);
  errno = saved_errno;
}

// Puts on_signal in place for `signal_number`, keeping what was there in `previous`; false (and
// nothing changed) where the signal was ignored and stays so.
bool take(int signal_number, struct sigaction* previous) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return false;
  const bool ignored = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
  if (ignored && signal_number != SIGTERM) return false;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // The program's own loops and Qt's go on after the handler; a library call the signal finds
  // waiting is no matter of the handler's: the termination watch ends the process whatever waits.
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal_number, &action, previous) == 0;
}

}  // namespace

void InterruptSignals::handle_for_good(std::initializer_list<int> signal_numbers) {
  for (const int signal_number : signal_numbers) take(signal_number, nullptr);
}

InterruptSignals::InterruptSignals(std::initializer_list<int> signal_numbers) {
  // A signal the watch saw before the guard is the guard's request too.
  const int earlier = termination_watch_signal();
  first_signal.store(earlier);
  interrupt_requested.store(earlier != 0);
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
  if (earlier != 0 && pipe_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &byte, 1);
  }
  wake_write_fd.store(pipe_[1]);
  for (const int signal_number : signal_numbers) {
    Taken taken{signal_number, {}};
    if (take(signal_number, &taken.previous)) taken_.push_back(taken);
  }
}

InterruptSignals::~InterruptSignals() {
  for (const Taken& taken : taken_) ::sigaction(taken.signal_number, &taken.previous, nullptr);
  wake_write_fd.store(-1);
  for (const int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

const std::atomic<bool>& InterruptSignals::requested() const { return interrupt_requested; }

int InterruptSignals::received() const { return first_signal.load(); }

bool InterruptSignals::wait_for(std::chrono::milliseconds limit) const {
  if (pipe_[0] < 0) {
    if (!interrupt_requested.load()) std::this_thread::sleep_for(limit);
    return interrupt_requested.load();
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The flag is set before the byte is written, so a signal that comes after this look leaves the
  // byte that ends the poll.
  while (!interrupt_requested.load()) {
    // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would make poll spin with a
    // timeout of 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd entry{pipe_[0], POLLIN, 0};
    const int ready =
        ::poll(&entry, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30)));
    if (ready < 0 && errno != EINTR) {
      // The pipe cannot be waited on: the rest of the time passes asleep.
      std::this_thread::sleep_until(deadline);
      break;
    }
  }
  return interrupt_requested.load();
}

}  // namespace brilvane
