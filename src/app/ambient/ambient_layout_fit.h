#pragma once
// Fitting frames to a number of LEDs, and mapping the ambient controller's 38-pixel frame onto the
// user's installation: on four edges it is only fitted to 38 pixels; on three edges (no bottom) the
// whole 38-pixel frame is squeezed evenly onto the 26 installed pixels and pixels 26-37 stay dark.
//
// The static operations share nothing and run on any thread. The layout map asks its edge-count
// source once per call, so a new installation shows in the next frame; it takes no lock.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/ambient38_mapper.h"
#include "models/frames.h"

namespace brilvane {

// One 8-bit level per pixel.
using LevelArray = std::vector<uint8_t>;

class AmbientLayoutFit {
 public:
  static constexpr int AMBIENT_TOTAL_PIXELS = Ambient38Mapper::TOTAL_PIXELS;
  // Pixels of a three-edge installation: right side, top, left side.
  static constexpr int THREE_EDGE_ACTIVE_PIXELS = Ambient38Mapper::H_SEGMENTS + 2 * Ambient38Mapper::V_SEGMENTS;

  // `edge_count` is read at every layout map: 4 or more means four edges, anything else three.
  explicit AmbientLayoutFit(std::function<int()> edge_count);

  // Exactly max(total_leds, 0) rows: leading rows kept, black rows appended.
  static LedFrame _fit_frame(LedFrame frame, int total_leds);
  // Exactly max(total_leds, 0) levels: leading levels kept, zeros appended.
  static LevelArray _fit_levels(std::span<const uint8_t> levels, int total_leds);
  // Linear resampling to max(target_count, 0) rows with both ends kept in place (target 0 reads
  // source 0, the last target the last source), rounded half to even.
  static LedFrame _resample_ambient_buffer(const LedFrame& buffer, int target_count);
  static LevelArray _resample_ambient_buffer(std::span<const uint8_t> levels, int target_count);

  // Exactly 38 rows fitted to the current installation.
  LedFrame map_ambient_buffer_for_current_layout(LedFrame buffer) const;
  LevelArray map_ambient_buffer_for_current_layout(std::span<const uint8_t> levels) const;

 private:
  bool three_edges() const;

  std::function<int()> edge_count_;
};

}  // namespace brilvane
