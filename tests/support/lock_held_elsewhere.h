#pragma once
// Holds a lock on a thread of its own, as another thread of the program would (a scan, a full
// discovery), until destroyed or at the latest after `limit`. Code under test that only tries the
// lock then finds it taken; one that waits for it instead is let through once the limit is over,
// so the test fails rather than hangs. (A thread that tries a plain mutex it holds itself is
// undefined behaviour: the test's own thread must not hold it.)
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/heap_mutex.h"

namespace brilvane::testing {

template <class Mutex>
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(Mutex& mutex, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    thread_ = std::thread([this, &mutex, limit] {
      std::unique_lock held(mutex);
      std::unique_lock state(state_mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait_for(state, limit, [this] { return released_; });
    });
    std::unique_lock state(state_mutex_);
    changed_.wait(state, [this] { return held_; });
  }
  ~LockHeldElsewhere() {
    {
      std::lock_guard state(state_mutex_);
      released_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

 private:
  test::HeapMutex<> state_mutex_;
  std::condition_variable_any changed_;
  bool held_ = false;      // guarded by state_mutex_
  bool released_ = false;  // guarded by state_mutex_
  std::thread thread_;
};

}  // namespace brilvane::testing
