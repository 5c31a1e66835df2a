#include "support/fake_clock.h"

namespace brilvane::testing {

double FakeClock::now() const {
  std::lock_guard lock(mutex_);
  const double reading = now_;
  now_ += tick_;
  return reading;
}

void FakeClock::sleep_for(double seconds) {
  std::lock_guard lock(mutex_);
  sleeps_.push_back(seconds);
  if (seconds > 0.0) now_ += seconds;
}

void FakeClock::yield() {
  std::lock_guard lock(mutex_);
  ++yields_;
  now_ += yield_step_;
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

int FakeClock::yields() const {
  std::lock_guard lock(mutex_);
  return yields_;
}

}  // namespace brilvane::testing
