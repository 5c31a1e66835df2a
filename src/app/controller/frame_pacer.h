#pragma once
// Fixed-phase frame pacing of the output loop.
//
// The deadline advances by exactly one period per frame, so the loop keeps its phase while it
// keeps up; more than one period late, the schedule restarts from now (missed frames are dropped,
// not made up in a burst). The wait is a coarse sleep to 1.5 ms before the deadline, then yielding
// while more than 1 ms remains, then a busy wait, so frames start on the deadline rather than on
// the scheduler's wake-up. Used by the loop thread only.
#include "app/controller/clock.h"

namespace brilvane {

class FramePacer {
 public:
  explicit FramePacer(Clock& clock) : clock_(clock), next_frame_deadline_(clock.now()) {}

  // Advances the deadline by `target_frame_s` and waits for it.
  void wait_next_frame(double target_frame_s);
  double next_frame_deadline() const { return next_frame_deadline_; }

 private:
  static constexpr double COARSE_SLEEP_MARGIN_S = 0.0015;
  static constexpr double SPIN_THRESHOLD_S = 0.001;

  Clock& clock_;
  double next_frame_deadline_;
};

}  // namespace brilvane
