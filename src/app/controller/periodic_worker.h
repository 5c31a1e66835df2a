#pragma once
// A named background thread that runs one step every period until it is stopped: the first step
// one period after the start, each later one a period after the one before began (at once after a
// step that took longer). A step may block; a stop wakes a thread that waits at once, and calls
// `hurry` once (to cut a step short) when a step under way outlasts the stop's patience.
//
// Threads: start and stop from one thread at a time (any); the step runs on the worker's own
// thread, never under its lock. The destructor stops and joins.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brilvane {

class PeriodicWorker {
 public:
  PeriodicWorker(std::string name, double period_s, std::function<void()> step);
  ~PeriodicWorker();
  PeriodicWorker(const PeriodicWorker&) = delete;
  PeriodicWorker& operator=(const PeriodicWorker&) = delete;

  // Starts the thread; nothing while it runs.
  void start();
  // Ends the thread and waits for it: at once while it waits for its next step; a step under way
  // is given `patience_s`, then `hurry` is called and the wait goes on.
  void stop(double patience_s = 0.0, const std::function<void()>& hurry = {});

 private:
  void run();

  const std::string name_;
  const double period_s_;
  const std::function<void()> step_;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;   // guarded by mutex_
  bool stepping_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace brilvane
