#pragma once
// The two ways the painted widgets turn computed coordinates into whole pixels: the nearest integer
// with halves to the even neighbour, and truncation toward zero. Both are total: NaN gives 0 and
// values beyond the int range stop at its ends, so no conversion is ever undefined.
#include <cmath>
#include <limits>

namespace brilvane {

// Nearest integer, an exact half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline int round_half_even(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);  // the default rounding mode rounds halves to even
  if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(rounded);
}

// The integer part, cut toward zero (12.9 -> 12, -0.7 -> 0).
inline int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

}  // namespace brilvane
