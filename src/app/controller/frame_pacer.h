#pragma once
// Fixed-phase frame pacing of the output loop.
//
// The deadline advances by exactly one period per frame, so the loop keeps its phase while it
// keeps up; more than one period late, the schedule restarts from now (missed frames are dropped,
// not made up in a burst); late by less, the next frame starts at once to catch up. The wait is
// one sleep until the absolute deadline, so frames start on the deadline (within the scheduler's
// wake-up latency) without spinning the processor. Used by the loop thread only.
#include "app/controller/clock.h"

namespace brilvane {

class FramePacer {
 public:
  explicit FramePacer(Clock& clock) : clock_(clock), next_frame_deadline_(clock.now()) {}

  // Advances the deadline by `target_frame_s` and waits for it.
  void wait_next_frame(double target_frame_s);
  double next_frame_deadline() const { return next_frame_deadline_; }

 private:
  Clock& clock_;
  double next_frame_deadline_;
};

}  // namespace brilvane
