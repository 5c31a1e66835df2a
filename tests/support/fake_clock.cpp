/*
 * Keeps time as one number under a mutex, changed by readings, sleeps and the test, so no sleep
 * really waits.
 */
#include "support/fake_clock.h"

namespace brilvane::testing {

double FakeClock::now() const {
  std::lock_guard lock(mutex_);
  const double reading = now_;
  // The reading excludes its own tick: from 100 with a tick of 0.5, calls return 100, then 100.5.
  now_ += tick_;
  return reading;
}

void FakeClock::sleep_for(double seconds) {
  std::lock_guard lock(mutex_);
  sleeps_.push_back(seconds);
  if (seconds > 0.0) now_ += seconds;
}

void FakeClock::sleep_until(double deadline) {
  std::lock_guard lock(mutex_);
  deadlines_.push_back(deadline);
  // A deadline already past is recorded but does not turn time back.
  if (deadline > now_) now_ = deadline;
}

void FakeClock::advance(double seconds) {
  std::lock_guard lock(mutex_);
  now_ += seconds;
}

void FakeClock::set(double value) {
  std::lock_guard lock(mutex_);
  now_ = value;
}

std::vector<double> FakeClock::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::vector<double> FakeClock::deadlines() const {
  std::lock_guard lock(mutex_);
  return deadlines_;
}

}  // namespace brilvane::testing
