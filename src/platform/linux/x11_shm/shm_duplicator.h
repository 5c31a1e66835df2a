#pragma once
// One shared-memory duplication of a monitor rectangle (see shm_duplication.h). Used by one
// thread at a time.
#include <cstdint>
#include <optional>

#include <xcb/damage.h>
#include <xcb/shm.h>

#include "platform/linux/x11_connection.h"
#include "platform/screen_capture.h"

namespace brilvane {

class X11ShmDuplicator : public OutputDuplicator {
 public:
  // Throws CaptureFailure.
  explicit X11ShmDuplicator(int output_idx);
  ~X11ShmDuplicator() override;

  std::optional<ImageView> grab() override;
  void request_full_grab() override { first_grab_ = true; }

 private:
  void attach_segment();
  void detach_segment();
  // Reads pending events: true when the screen changed, sets geometry_changed_ for a screen change.
  bool drain_events();

  const int output_idx_;
  X11Connection x11_;
  MonitorRect rect_;
  uint8_t damage_event_ = 0;
  uint8_t randr_event_ = 0;
  xcb_damage_damage_t damage_ = 0;
  xcb_shm_seg_t segment_ = 0;
  uint8_t* memory_ = nullptr;
  size_t memory_size_ = 0;
  bool first_grab_ = true;
  bool geometry_changed_ = false;
};

// The rectangle of output `output_idx` as the duplication layer counts outputs; throws
// CaptureFailure when there is no such output.
MonitorRect shm_output_rect(const X11Connection& x11, int output_idx);

}  // namespace brilvane
