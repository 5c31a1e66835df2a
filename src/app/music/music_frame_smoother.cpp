/*
 * Moves each channel part of the way from its stored value to its target, limits the step, then
 * keeps the unrounded result for the next call and returns the rounded one.
 */
#include "app/music/music_frame_smoother.h"

#include <algorithm>
#include <cmath>

#include "app/music/music_math.h"

namespace brilvane {

LedFrame MusicFrameSmoother::advance(std::span<const UnitRgb> colors, std::span<const double> intensity,
                                     double brightness) {
  const size_t n = colors.size();
  const bool has_previous = smoothed_.size() == n;
  std::vector<Channels> next(n);
  LedFrame out(n);
  for (size_t k = 0; k < n; ++k) {
    std::array<uint8_t, 3> bytes{};
    for (size_t c = 0; c < 3; ++c) {
      const float prev = has_previous ? smoothed_[k][c] : 0.0f;
      const double target = colors[k][c] * intensity[k] * brightness;
      const float alpha = target > prev ? 0.82f : 0.22f;
      double value = prev + (target - prev) * static_cast<double>(alpha);
      // Black to 255 would step 209.1 and is cut to 160; 255 to black would step 56.1 and stops at
      // 207. A NaN as first argument passes through std::min and std::max, so the check below
      // still sees it.
      value = std::min(value, static_cast<double>(prev + 160.0f));
      value = std::max(value, static_cast<double>(prev - 48.0f));
      // A value that is not a number never enters the state: the channel holds its last value.
      if (std::isnan(value)) value = prev;
      next[k][c] = static_cast<float>(value);
      bytes[c] = to_byte(value);
    }
    out[k] = Rgb{bytes[0], bytes[1], bytes[2]};
  }
  smoothed_ = std::move(next);
  return out;
}

}  // namespace brilvane
