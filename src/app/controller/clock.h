#pragma once
// The monotonic time source of the output path, injectable so that pacing, route timers and
// stream rules can be tested without real waiting.
//
// Readings are seconds as a double; only differences matter, and a reading is always above 0.0
// (0.0 means "not yet" in the controller's timestamps). Thread safety: every member may be called
// from any thread.
#include <memory>

namespace brilvane {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
  // Ordinary scheduler sleep; a non-positive duration returns at once.
  virtual void sleep_for(double seconds) = 0;
  // Sleeps until the clock reads at least `deadline`. The deadline is absolute, so the wake-up is
  // late by at most the scheduler's latency and no lateness is added to the next wait; a deadline
  // that has passed returns at once.
  virtual void sleep_until(double deadline) = 0;
};

// std::chrono::steady_clock (the system's monotonic clock), offset so that the first reading of
// the process is about 1.0 s; its absolute sleep is an absolute-deadline sleep on that clock.
std::shared_ptr<Clock> make_steady_clock();

}  // namespace brilvane
