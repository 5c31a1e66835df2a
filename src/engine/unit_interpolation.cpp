/*
 * Builds evenly spaced sample points and reads values between them, computing in double and
 * storing positions as float.
 */
#include "engine/unit_interpolation.h"

#include <algorithm>

namespace brilvane {

std::vector<float> unit_positions(size_t count) {
  std::vector<float> positions(count, 0.0f);
  // Leaves before `count - 1` could wrap for 0 or make the division below one by zero.
  if (count < 2) return positions;
  const double step = 1.0 / static_cast<double>(count - 1);
  for (size_t i = 0; i + 1 < count; ++i) positions[i] = static_cast<float>(static_cast<double>(i) * step);
  positions[count - 1] = 1.0f;
  return positions;
}

double interpolate(double x, std::span<const float> xp, std::span<const float> fp) {
  const size_t n = xp.size();
  if (n == 1 || x <= xp.front()) return fp.front();
  if (x >= xp.back()) return fp.back();
  // Compared in double so that a point between two float positions never lands past the end.
  const auto above = std::upper_bound(xp.begin(), xp.end(), x, [](double v, float p) { return v < p; });
  // The end checks leave `x` strictly inside, so `j + 1` is valid: with xp 0, 0.5, 1 and x 0.75,
  // `j` is 1.
  const size_t j = static_cast<size_t>(above - xp.begin()) - 1;
  if (static_cast<double>(xp[j]) == x) return fp[j];
  const double slope = (static_cast<double>(fp[j + 1]) - fp[j]) / (static_cast<double>(xp[j + 1]) - xp[j]);
  return slope * (x - xp[j]) + fp[j];
}

}  // namespace brilvane
