#include "diag/probes/probe_runner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "diag/probes/probe_numbers.h"
#include "engine/error_text.h"

namespace brilvane {
namespace {

// What a step left behind: written only by its thread, read only after that thread has ended.
struct StepOutcome {
  std::optional<Json> value;
  std::optional<std::string> error;
};

}  // namespace

ProbeRunner::~ProbeRunner() = default;

Json ProbeRunner::run_with_timeout(Step step, double timeout_s, const Json& fallback) {
  reap_finished();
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

  // A step that ends between the end of the wait and the liveness test counts as finished.
  if (!worker.join_for(std::max(0.1, timeout_s)) && worker.alive()) {
    {
      std::lock_guard lock(mutex_);
      abandoned_.push_back(std::move(worker));
    }
    if (!fallback.is_object()) return fallback;
    Json marked = fallback;
    marked["timeout"] = true;
    marked["timeout_s"] = round_decimals(timeout_s, 2);
    return marked;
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
