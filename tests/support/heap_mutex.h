#pragma once
// A mutex of a test's own state that the threads under test lock, kept on the heap wherever the
// state lives. ThreadSanitizer knows a mutex by its address and never sees a libstdc++ mutex
// destroyed: one on a test's stack lives on in its lock-order graph as whatever a later test puts
// at that address, and joins the two tests' lock orders into a cycle neither has. Freed heap memory
// ends the mutex for it. Locks as the mutex does (std::lock_guard, std::unique_lock and
// std::condition_variable_any take it); get() is the mutex itself, for what takes it by pointer.
#include <memory>
#include <mutex>

namespace brilvane::test {

template <class Mutex = std::mutex>
class HeapMutex {
 public:
  void lock() { mutex_->lock(); }
  bool try_lock() { return mutex_->try_lock(); }
  void unlock() { mutex_->unlock(); }
  Mutex& get() const { return *mutex_; }

 private:
  std::unique_ptr<Mutex> mutex_ = std::make_unique<Mutex>();
};

}  // namespace brilvane::test
