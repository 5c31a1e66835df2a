#include "app/controller/frame_pacer.h"

namespace brilvane {

void FramePacer::wait_next_frame(double target_frame_s) {
  next_frame_deadline_ += target_frame_s;
  const double now_after = clock_.now();
  if (next_frame_deadline_ < now_after - target_frame_s) next_frame_deadline_ = now_after;
  const double sleep_s = next_frame_deadline_ - now_after;
  if (sleep_s <= 0.0) return;  // late by less than a period: catch up at once
  const double coarse_sleep = sleep_s - COARSE_SLEEP_MARGIN_S;
  if (coarse_sleep > 0.0) clock_.sleep_for(coarse_sleep);
  for (;;) {
    const double now_spin = clock_.now();
    if (now_spin >= next_frame_deadline_) return;
    if (next_frame_deadline_ - now_spin > SPIN_THRESHOLD_S) clock_.yield();
  }
}

}  // namespace brilvane
