#pragma once
// A library call that does not return (a sound library opening a FIFO that no program writes),
// for a fake to make from its hook: each call waits until the test lets it go, at most `limit`, so
// that code that waits for it makes the test fail instead of hang. The calls share the state, so
// one still waiting after the test has gone is safe.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace brilvane::testing {

class HeldCall {
 public:
  explicit HeldCall(std::chrono::seconds limit = std::chrono::seconds(20)) : state_(std::make_shared<State>()) {
    state_->limit = limit;
  }

  // The hook for the fake.
  std::function<void()> call() const {
    return [state = state_] {
      std::unique_lock lock(state->mutex);
      ++state->entered;
      state->changed.notify_all();
      if (!state->changed.wait_for(lock, state->limit, [&] { return state->released; })) state->ran_out = true;
    };
  }
  // Waits at most `limit` until `count` calls have begun; true once they have.
  bool entered(int count = 1) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, state_->limit, [&] { return state_->entered >= count; });
  }
  // True when a call waited out its whole limit: nothing but the limit let it go.
  bool ran_out() const {
    std::lock_guard lock(state_->mutex);
    return state_->ran_out;
  }
  // Every call waiting now or begun later returns at once.
  void release() const {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::seconds limit{20};
    int entered = 0;
    bool released = false;
    bool ran_out = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace brilvane::testing
