/*
 * Draws a drifting colour pattern from sine waves: red varies across the width, green down the
 * height and blue along the diagonal. The time argument only shifts the waves, so equal arguments
 * give equal frames.
 */
#include "engine/synthetic_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brilvane {

namespace {

// Evenly spaced from 0 to 1, both ends included, computed in double and kept as float.
std::vector<float> unit_axis(int count) {
  std::vector<float> axis(static_cast<size_t>(std::max(count, 0)), 0.0f);
  // A single point stays at 0, which also avoids dividing by zero below.
  if (count < 2) return axis;
  const double step = 1.0 / static_cast<double>(count - 1);
  for (int i = 0; i + 1 < count; ++i) axis[static_cast<size_t>(i)] = static_cast<float>(i * step);
  // Set directly so rounding cannot miss the end; five points give 0, 0.25, 0.5, 0.75, 1.
  axis.back() = 1.0f;
  return axis;
}

// (0.5 + 0.5 sin(2 pi v)) * 255 in single precision, cut toward zero.
uint8_t wave(float v) {
  constexpr float two_pi = static_cast<float>(2.0 * std::numbers::pi);
  const float level = (0.5f + 0.5f * std::sin(two_pi * v)) * 255.0f;
  // wave(0) is 127.5, cut to 127. The clamp matters because converting an out-of-range float to
  // uint8_t is undefined.
  return static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f));
}

}  // namespace

ScreenFrame synthetic_frame(int width, int height, double seconds) {
  const std::vector<float> x = unit_axis(width);
  const std::vector<float> y = unit_axis(height);
  const float red_shift = static_cast<float>(0.15 * seconds);
  const float green_shift = static_cast<float>(0.12 * seconds);
  const float blue_shift = static_cast<float>(0.1 * seconds);

  ScreenFrame frame{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  std::vector<uint8_t> red_row(x.size());
  // Red does not depend on the row, so it is computed once and reused.
  for (size_t j = 0; j < x.size(); ++j) red_row[j] = wave(x[j] + red_shift);
  uint8_t* dst = frame.rgb.data();
  for (size_t i = 0; i < y.size(); ++i) {
    const uint8_t green = wave(y[i] + green_shift);
    for (size_t j = 0; j < x.size(); ++j) {
      *dst++ = red_row[j];
      *dst++ = green;
      *dst++ = wave(x[j] + y[i] + blue_shift);
    }
  }
  return frame;
}

}  // namespace brilvane
