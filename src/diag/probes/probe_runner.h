#pragma once
// ProbeRunner: runs one diagnostic step on a thread of its own under a time limit and hands back
// the step's result, or a marked copy of a fallback record when the step failed or outlived its
// limit.
//
// A step that outlives its limit is not stopped: it runs on to its own end beside the caller's
// later steps, and its late result is dropped. Whatever such a step uses must therefore stay valid
// until it ends: a step owns what it captures (shared pointers, copies), never a reference to the
// caller's stack. The runner keeps the threads of such steps and joins them when it is destroyed,
// so its owner must outlive every step it runs, and no step may own the runner that runs it.
//
// Threads: run_with_timeout may be called from several threads at once (a step may itself run
// sub-steps through the same runner).
#include <functional>
#include <mutex>
#include <vector>

#include "app/controller/timed_thread.h"
#include "utils/json_convert.h"

namespace brilvane {

class ProbeRunner {
 public:
  using Step = std::function<Json()>;

  ProbeRunner() = default;
  // Waits for the steps that are still running after their limit (each ends by itself).
  ~ProbeRunner();
  ProbeRunner(const ProbeRunner&) = delete;
  ProbeRunner& operator=(const ProbeRunner&) = delete;

  // Runs `step` and waits for it at most max(0.1, timeout_s) seconds. Returns:
  // - the step's own result when it returned in time (whatever it is);
  // - when it is still running: a copy of a record `fallback` with "timeout" true and "timeout_s"
  //   (the limit as passed, rounded to 2 decimals), or any other fallback unmarked;
  // - when it threw a std::exception: a copy of a record `fallback` with "error" set to the
  //   error's type name, ": " and its message, or any other fallback unmarked;
  // - when it threw anything else: the fallback itself.
  // A marking key the fallback already has keeps its place. Blocks the caller for at most the wait
  // plus the start of one thread.
  Json run_with_timeout(Step step, double timeout_s, const Json& fallback);

 private:
  // Joins the abandoned threads that have ended meanwhile.
  void reap_finished();

  std::mutex mutex_;
  std::vector<TimedThread> abandoned_;  // steps that outlived their limit
};

}  // namespace brilvane
