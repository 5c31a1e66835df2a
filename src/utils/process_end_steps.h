#pragma once
// What the process still owes when it has to end without its quit: a termination whose quit did
// not end the process within its bound (a thread inside a library call that never returns) ends
// it from a thread of its own, which first runs these steps. A part that owes something there (the
// lights it lit, the record of the run) holds a ProcessEndStep for as long as it owes it. The steps
// run newest first, on one thread that no library blocks, while the program's other threads stand
// wherever they are: a step takes only what such a thread may hold for a moment (the device output,
// a file's lock), and the process ends after its bound whether or not the step returned.
//
// Threads: steps are registered and unregistered on any thread; unregistering waits for a run of
// the steps under way (which the process' end follows).
#include <functional>
#include <list>

namespace brilvane {

class ProcessEndStep {
 public:
  explicit ProcessEndStep(std::function<void()> step);
  ~ProcessEndStep();
  ProcessEndStep(const ProcessEndStep&) = delete;
  ProcessEndStep& operator=(const ProcessEndStep&) = delete;

 private:
  std::list<std::function<void()>>::iterator entry_;
};

// Runs the registered steps, newest first; a step that throws is passed over. Once it has begun no
// step is registered or unregistered any more: the process ends after it. Called once.
void run_process_end_steps() noexcept;

}  // namespace brilvane
