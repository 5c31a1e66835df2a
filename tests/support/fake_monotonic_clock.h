#pragma once
// A monotonic clock for tests: time moves only when the code under test sleeps or the test says so.
// Thread-safe: the OpenRGB transport reads and sleeps on its own thread too.
#include <memory>
#include <mutex>
#include <vector>

#include "transport/openrgb_options.h"

namespace brilvane::testing {

class FakeMonotonicClock {
 public:
  double now() const { return state_->read([](const State& s) { return s.now; }); }
  void advance(double seconds) {
    std::lock_guard lock(state_->mutex);
    state_->now += seconds;
  }
  double slept() const { return state_->read([](const State& s) { return s.slept; }); }
  // A clock whose sleep advances this fake time; copies share the same time.
  MonotonicClock clock() const {
    auto state = state_;
    return {[state] { return state->read([](const State& s) { return s.now; }); },
            [state](double seconds) {
              std::lock_guard lock(state->mutex);
              state->now += seconds;
              state->slept += seconds;
            }};
  }

 private:
  struct State {
    mutable std::mutex mutex;
    double now = 1000.0;
    double slept = 0.0;
    template <typename Read>
    double read(Read read_field) const {
      std::lock_guard lock(mutex);
      return read_field(*this);
    }
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brilvane::testing
