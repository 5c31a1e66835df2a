#pragma once
// A monotonic clock for tests: time moves only when the code under test sleeps or the test says so.
#include <memory>
#include <vector>

#include "transport/openrgb_options.h"

namespace brilvane::testing {

class FakeMonotonicClock {
 public:
  double now() const { return state_->now; }
  void advance(double seconds) { state_->now += seconds; }
  double slept() const { return state_->slept; }
  // A clock whose sleep advances this fake time; copies share the same time.
  MonotonicClock clock() const {
    auto state = state_;
    return {[state] { return state->now; }, [state](double seconds) {
              state->now += seconds;
              state->slept += seconds;
            }};
  }

 private:
  struct State {
    double now = 1000.0;
    double slept = 0.0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace brilvane::testing
