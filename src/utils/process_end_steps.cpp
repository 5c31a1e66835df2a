#include "utils/process_end_steps.h"

#include <mutex>

namespace brilvane {
namespace {

struct Steps {
  std::mutex mutex;
  std::list<std::function<void()>> entries;  // oldest first
};

// Never destroyed: the end may run while the exit of the process destroys its other objects.
Steps& steps() {
  static Steps* const kept = new Steps;
  return *kept;
}

}  // namespace

ProcessEndStep::ProcessEndStep(std::function<void()> step) {
  std::lock_guard lock(steps().mutex);
  entry_ = steps().entries.insert(steps().entries.end(), std::move(step));
}

ProcessEndStep::~ProcessEndStep() {
  std::lock_guard lock(steps().mutex);
  steps().entries.erase(entry_);
}

void run_process_end_steps() noexcept {
  Steps& all = steps();
  // Held to the process' end: a part that goes meanwhile waits here rather than going from under
  // its step.
  all.mutex.lock();
  for (auto step = all.entries.rbegin(); step != all.entries.rend(); ++step) {
    try {
      (*step)();
    } catch (...) {
    }
  }
}

}  // namespace brilvane
