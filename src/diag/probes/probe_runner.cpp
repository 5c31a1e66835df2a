#include "diag/probes/probe_runner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "diag/probes/probe_clock.h"
#include "utils/decimal_round.h"
#include "engine/error_text.h"

namespace brilvane {
namespace {

// What a step left behind: written only by its thread, read only after that thread has ended.
struct StepOutcome {
  std::optional<Json> value;
  std::optional<std::string> error;
};

// How often a wait looks whether the owner has stopped waiting.
constexpr double STOP_POLL_S = 0.05;

Json timed_out(const Json& fallback, double timeout_s) {
  if (!fallback.is_object()) return fallback;
  Json marked = fallback;
  marked["timeout"] = true;
  marked["timeout_s"] = round_decimals(timeout_s, 2);
  return marked;
}

}  // namespace

ProbeRunner::~ProbeRunner() = default;

Json ProbeRunner::run_with_timeout(Step step, double timeout_s, const Json& fallback) {
  reap_finished();
  if (stopping_) return timed_out(fallback, timeout_s);
  auto outcome = std::make_shared<StepOutcome>();
  TimedThread worker([outcome, step = std::move(step)] {
    try {
      outcome->value = step();
    } catch (const std::exception& error) {
      outcome->error = error_description(error);
    } catch (...) {
      // Not an ordinary error: the caller gets the fallback itself.
    }
  });

  if (!wait_for(worker, std::max(0.1, timeout_s))) {
    std::lock_guard lock(mutex_);
    worker.retire_into(abandoned_);
    return timed_out(fallback, timeout_s);
  }
  worker.join();
  if (outcome->error) {
    if (!fallback.is_object()) return fallback;
    Json marked = fallback;
    marked["error"] = *outcome->error;
    return marked;
  }
  return outcome->value ? std::move(*outcome->value) : fallback;
}

bool ProbeRunner::wait_for(TimedThread& worker, double limit_s) const {
  const double end = probe_clock_s() + limit_s;
  for (double left = limit_s; left > 0.0 && !stopping_; left = end - probe_clock_s()) {
    if (worker.join_for(std::min(left, STOP_POLL_S))) return true;
  }
  // A step that ends between the end of the wait and this test counts as finished.
  return !worker.alive();
}

void ProbeRunner::reap_finished() {
  std::vector<TimedThread> finished;
  {
    std::lock_guard lock(mutex_);
    std::vector<TimedThread> running;
    for (TimedThread& thread : abandoned_) (thread.alive() ? running : finished).push_back(std::move(thread));
    abandoned_ = std::move(running);
  }
  // `finished` joins its threads here, outside the lock.
}

}  // namespace brilvane
