/*
 * Turns one frame of band values into a brightness per pixel, in stages the caller chains:
 * normalise against the peak, smooth against the previous result, then apply the style's motion
 * and the level curve. Nothing is remembered here; the smoothing's memory is the `prev` the caller
 * hands back on the next frame. The spread layout is applied between smoothing and motion, so the
 * motion moves values that are already in strip order.
 */
#include "app/music/music_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/music/music_math.h"
#include "app/music/music_spread.h"

namespace brilvane {

namespace {

// Level x 255 of one pixel, in the precision of the shape (float, or double after a strobe).
template <typename T>
double pixel_intensity(T shape, double env, double gain) {
  // `env` scales both terms, so an envelope of 0 is dark whatever the shape. With shape 0.5, env
  // 0.5 and gain 1.26: (0.02 + 0.24) * 1.26 = 0.3276, less the 0.06 floor and over 0.94 = 0.285,
  // to the power 1.28 = 0.20, giving about 51.
  const T level_norm = std::clamp(static_cast<T>(static_cast<T>(0.04 * env) + static_cast<T>(0.96) * shape *
                                                     static_cast<T>(env)) *
                                      static_cast<T>(gain),
                                  T(0), T(1));
  const T level = std::clamp((level_norm - static_cast<T>(0.06)) / static_cast<T>(1.0 - 0.06), T(0), T(1));
  return static_cast<double>(std::pow(level, static_cast<T>(1.28)) * static_cast<T>(255.0));
}

}  // namespace

// The result stays below 1, so the power lifts middle values, and more so as contrast grows:
// contrast 1 gives 0.68 and turns 0.25 into about 0.39, while contrast 3 gives 0.227, held at
// 0.28.
double shape_exponent(double rhythm_contrast) { return std::clamp(0.68 / rhythm_contrast, 0.28, 0.95); }

std::vector<float> shape_target(std::span<const float> raw, double raw_peak, double rhythm_contrast) {
  std::vector<float> target(raw.size(), 0.0f);
  // The negated test also catches NaN, which `raw_peak <= 1e-05` would let through to the
  // division.
  if (!(raw_peak > 1e-05)) return target;
  const float exponent = static_cast<float>(shape_exponent(rhythm_contrast));
  const float peak = static_cast<float>(raw_peak);
  // Clipping comes before the power because a negative base with a fractional exponent yields NaN.
  for (size_t k = 0; k < raw.size(); ++k) target[k] = std::pow(std::clamp(raw[k] / peak, 0.0f, 1.0f), exponent);
  return target;
}

std::vector<float> smooth_shape(std::span<const float> target, std::span<const float> prev) {
  std::vector<float> shape(target.size());
  for (size_t k = 0; k < target.size(); ++k) {
    const float before = prev.size() == target.size() ? prev[k] : 0.0f;
    const float alpha = target[k] > before ? 0.58f : 0.18f;
    // The cap bites once the gap exceeds about 0.72: from 0 toward 1 the first step is 0.42
    // instead of 0.58, the next reaches 0.756. Falling from 1 toward 0 gives 0.82.
    shape[k] = std::min(before + (target[k] - before) * alpha, before + 0.42f);
  }
  return shape;
}

// `spread_word` must already be normalised, since the family lookup compares exactly. Phase 10
// with env 0.5 on 38 pixels: 10 * 5.5 = 55, which leaves 17, or -17 for a reverse word.
int flow_offset(std::string_view spread_word, double phase, double env, int pixels) {
  const int direction = spread_family(spread_word) == SpreadFamily::reverse ? -1 : 1;
  const double position = floored_mod(phase * (2.0 + env * 7.0), static_cast<double>(std::max(1, pixels)));
  return std::isfinite(position) ? direction * static_cast<int>(position) : 0;
}

std::vector<double> shape_intensity(std::span<const float> shape, std::span<const float> color_pos,
                                    const ShapeMotion& motion) {
  const size_t n = shape.size();
  const double gain = 0.86 + 0.2 * motion.rhythm_boost;
  std::vector<double> intensity(n);
  if (motion.style == "strobe") {
    const double beat = 0.76 + 0.24 * std::sin(reduce_radians(motion.phase * (5.0 + motion.env * 4.0)));
    for (size_t k = 0; k < n; ++k) {
      // `beat` is a double between 0.52 and 1, so this product selects the double version of the
      // curve; the other styles use the float one.
      intensity[k] = pixel_intensity(std::clamp(shape[k] * beat, 0.0, 1.0), motion.env, gain);
    }
    return intensity;
  }
  std::vector<float> moved(shape.begin(), shape.end());
  // An empty shape must not get here, as `n` is the divisor below.
  if (motion.style == "flow" && n > 0) {
    const int offset = flow_offset(motion.spread_word, motion.phase, motion.env, static_cast<int>(n));
    // Brings a negative offset into 0..n-1 before the unsigned conversion: -17 on 38 pixels
    // becomes 21.
    const size_t shift = static_cast<size_t>((offset % static_cast<int>(n) + static_cast<int>(n)) % static_cast<int>(n));
    for (size_t j = 0; j < n; ++j) moved[(j + shift) % n] = shape[j];
  } else if (motion.style == "pulse") {
    const float travel = static_cast<float>(reduce_radians(motion.phase * (2.4 + motion.env * 3.5)));
    for (size_t k = 0; k < n; ++k) {
      // The wave runs between 0.44 and 1, so even a zero shape value becomes roughly 0.10 to 0.22.
      // This branch reads `color_pos` at each pixel and needs at least `n` entries there.
      const float wave = 0.72f + 0.28f * std::sin(color_pos[k] * std::numbers::pi_v<float> * 2.0f - travel);
      moved[k] = std::clamp(shape[k] * 0.78f + wave * 0.22f, 0.0f, 1.0f);
    }
  }
  for (size_t k = 0; k < n; ++k) intensity[k] = pixel_intensity(moved[k], motion.env, gain);
  return intensity;
}

}  // namespace brilvane
