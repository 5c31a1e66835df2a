#pragma once
// The brightness shape of the music frame: the spectrum shape and its smoothing, then the style's
// motion (flow, pulse, strobe) and the level curve that turns the shape into pixel intensities.
// Pure functions; any thread.
#include <span>
#include <string_view>
#include <vector>

namespace brilvane {

// This frame's shape before smoothing: (raw / raw_peak) clipped to 0..1 and raised to the
// contrast's exponent; all zeros when raw_peak is not above 1e-05 (or not a number).
std::vector<float> shape_target(std::span<const float> raw, double raw_peak, double rhythm_contrast);

// The exponent of the shape target for a contrast: 0.68 / contrast clipped to 0.28..0.95.
double shape_exponent(double rhythm_contrast);

// One smoothing step: a rising pixel closes 58 % of its gap, by at most 0.42; any other closes
// 18 %. `prev` of another length than `target` counts as zeros.
std::vector<float> smooth_shape(std::span<const float> target, std::span<const float> prev);

// What the style's motion and the level curve need of the frame.
struct ShapeMotion {
  std::string_view style;        // lower-cased style word
  std::string_view spread_word;  // normalised spread word; picks the flow direction
  double phase = 0.0;            // clock reading, seconds, finite and not negative
  double env = 0.0;              // rhythm envelope, 0..1
  double rhythm_boost = 2.0;     // 0.5..3.0
};

// The flow style's scroll in pixels (-37..37) for a clock reading: the rate grows with `env`,
// and the reverse spread words scroll toward lower pixel numbers.
int flow_offset(std::string_view spread_word, double phase, double env, int pixels);

// Each pixel's intensity (level x 255, level after the shadow floor and the power curve) once the
// style has moved `shape`; `color_pos` feeds the pulse wave.
std::vector<double> shape_intensity(std::span<const float> shape, std::span<const float> color_pos,
                                    const ShapeMotion& motion);

}  // namespace brilvane
