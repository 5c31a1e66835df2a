#pragma once
// The raw result of one effect renderer before the engine finishes it into an LedFrame.
// Renderers keep the element type their arithmetic produced (8-bit, 32-bit or 64-bit float),
// because the engine's brightness step rounds differently for each: that keeps frames bit-exact.
#include <array>
#include <variant>
#include <vector>

#include "models/frames.h"

namespace brilvane::effects {

using Rgb32 = std::array<float, 3>;
using Rgb64 = std::array<double, 3>;
using FloatRows = std::vector<Rgb32>;
using DoubleRows = std::vector<Rgb64>;

// One row per LED in strip order, components on the 0..255 scale, not yet clamped
// (8-bit rows are already within range by their type).
using EffectFrame = std::variant<LedFrame, FloatRows, DoubleRows>;

// Multiplies every component by `brightness`, clamps to 0..255 and truncates toward zero.
// For 32-bit rows the brightness is first rounded to 32 bits and the product is 32-bit; for 8-bit
// and 64-bit rows the product is 64-bit. A NaN component becomes 0. The row count is kept.
LedFrame finish_frame(const EffectFrame& frame, double brightness);

// Clamps one component to 0..255 and truncates toward zero; NaN gives 0.
template <typename T>
constexpr uint8_t to_channel(T value) {
  if (!(value > T(0))) return 0;
  if (value >= T(255)) return 255;
  return static_cast<uint8_t>(value);
}

}  // namespace brilvane::effects
