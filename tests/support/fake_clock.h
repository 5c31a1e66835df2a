#pragma once
// A manual monotonic clock for pacing and timer tests: sleeps advance it at once (an absolute sleep
// to its deadline), and every reading may advance it by `tick` so busy waits terminate.
// Thread-safe; records every sleep and every deadline slept until.
#include <mutex>
#include <vector>

#include "app/controller/clock.h"

namespace brilvane::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(double start = 100.0, double tick = 0.0) : now_(start), tick_(tick) {}

  double now() const override;
  void sleep_for(double seconds) override;
  void sleep_until(double deadline) override;

  void advance(double seconds);
  void set(double value);
  std::vector<double> sleeps() const;
  std::vector<double> deadlines() const;

 private:
  mutable std::mutex mutex_;
  mutable double now_;
  double tick_;
  std::vector<double> sleeps_;
  std::vector<double> deadlines_;
};

}  // namespace brilvane::testing
