#pragma once
// Small numeric rules shared by the music visualiser's stages: floored remainders, phase terms
// reduced to one turn before they meet 32-bit floats (so hours of uptime lose no precision), and
// NaN-safe rounding to bytes.
#include <cmath>
#include <cstdint>
#include <numbers>

namespace brilvane {

// Remainder of x / m with the sign of m (m > 0): in [0, m) for finite x.
inline double floored_mod(double x, double m) {
  double r = std::fmod(x, m);
  if (r < 0.0) r += m;
  return r >= m ? 0.0 : r;
}

// A phase in turns reduced to [0, 1); equal as a hue.
inline double reduce_turns(double turns) { return floored_mod(turns, 1.0); }

// An angle reduced to [0, 2 pi); equal under sine.
inline double reduce_radians(double radians) { return floored_mod(radians, 2.0 * std::numbers::pi); }

// Nearest integer with halves to the even neighbour, clamped to 0..high; NaN gives 0.
inline uint8_t to_byte(double value, double high = 255.0) {
  if (std::isnan(value)) return 0;
  const double rounded = std::nearbyint(value);
  return static_cast<uint8_t>(rounded < 0.0 ? 0.0 : (rounded > high ? high : rounded));
}

}  // namespace brilvane
