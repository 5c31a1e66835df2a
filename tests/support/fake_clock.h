#pragma once
// A manual monotonic clock for pacing and timer tests: sleeps advance it at once, yields advance
// it by `yield_step`, and every reading may advance it by `tick` so busy waits terminate.
// Thread-safe; records every sleep.
#include <mutex>
#include <vector>

#include "app/controller/clock.h"

namespace brilvane::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(double start = 100.0, double tick = 0.0, double yield_step = 0.0002)
      : now_(start), tick_(tick), yield_step_(yield_step) {}

  double now() const override;
  void sleep_for(double seconds) override;
  void yield() override;

  void advance(double seconds);
  void set(double value);
  std::vector<double> sleeps() const;
  int yields() const;

 private:
  mutable std::mutex mutex_;
  mutable double now_;
  double tick_;
  double yield_step_;
  std::vector<double> sleeps_;
  int yields_ = 0;
};

}  // namespace brilvane::testing
