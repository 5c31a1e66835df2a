#include "app/controller/frame_pacer.h"

namespace brilvane {

void FramePacer::wait_next_frame(double target_frame_s) {
  next_frame_deadline_ += target_frame_s;
  const double now_after = clock_.now();
  if (next_frame_deadline_ < now_after - target_frame_s) next_frame_deadline_ = now_after;
  if (next_frame_deadline_ <= now_after) return;  // late by less than a period: catch up at once
  clock_.sleep_until(next_frame_deadline_);
}

}  // namespace brilvane
