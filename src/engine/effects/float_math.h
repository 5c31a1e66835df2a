#pragma once
// Numeric building blocks shared by the effects: floored remainders, phase narrowing, evenly
// spaced series and the six-sector HSV conversion. All are pure functions.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brilvane::effects {

inline constexpr double TWO_PI = 2.0 * std::numbers::pi;

// Floored remainder: the result takes the sign of `m`, so negative values wrap into [0, m).
// Rounding may give exactly `m` for a tiny negative `a`, as the callers expect.
template <typename T>
T floored_mod(T a, T m) {
  T r = std::fmod(a, m);
  if (r != T(0)) {
    if ((m < T(0)) != (r < T(0))) r += m;
  } else {
    r = std::copysign(T(0), m);
  }
  return r;
}

// A time-driven angle in radians, reduced to one turn in double before it is narrowed to 32 bits,
// so the 32-bit arithmetic that follows keeps its precision after days of uptime. A phase that
// overflowed (absurd rates) counts as 0.
inline float narrow_radians(double radians) {
  return std::isfinite(radians) ? static_cast<float>(floored_mod(radians, TWO_PI)) : 0.0f;
}

// The same for a phase counted in turns.
inline float narrow_turns(double turns) {
  return std::isfinite(turns) ? static_cast<float>(floored_mod(turns, 1.0)) : 0.0f;
}

// n values from a to b, both ends included: the step (b - a) / (n - 1) is formed first in double,
// value i is a + i * step and the last value is b exactly; n == 1 gives a alone.
template <typename T>
std::vector<T> evenly_spaced(double a, double b, int n) {
  std::vector<T> out(static_cast<size_t>(std::max(0, n)));
  if (n <= 0) return out;
  if (n == 1) {
    out[0] = static_cast<T>(a);
    return out;
  }
  const double step = (b - a) / static_cast<double>(n - 1);
  for (int i = 0; i + 1 < n; ++i) out[static_cast<size_t>(i)] = static_cast<T>(a + i * step);
  out.back() = static_cast<T>(b);
  return out;
}

// The integer form of evenly_spaced: each value rounded down.
std::vector<int32_t> evenly_spaced_floor(double a, double b, int n);

// Six-sector HSV to RGB with hue in turns (whole turns wrap). The sector and h * 6 are computed in
// the hue's own type; the fraction and the q and t terms in double; p in the wider of the
// saturation and value types. Each component lies in 0..v when s and v lie in 0..1.
template <typename H, typename S, typename V>
std::array<double, 3> _hsv_to_rgb(H h, S s, V v) {
  using P = decltype(V{} * S{});
  const H h6 = h * H(6);
  const H floor_h6 = std::floor(h6);
  // A sector index outside the 32-bit range cannot come from a wrapped hue; keep it defined anyway.
  const int64_t i = std::isfinite(floor_h6) && std::fabs(floor_h6) < H(1e15) ? static_cast<int64_t>(floor_h6) : 0;
  const double f = static_cast<double>(h6) - static_cast<double>(i);
  const double p = static_cast<double>(static_cast<P>(v) * static_cast<P>(S(1) - s));
  const double vd = static_cast<double>(v);
  const double sd = static_cast<double>(s);
  const double q = vd * (1.0 - f * sd);
  const double t = vd * (1.0 - (1.0 - f) * sd);
  switch (((i % 6) + 6) % 6) {
    case 0: return {vd, t, p};
    case 1: return {q, vd, p};
    case 2: return {p, vd, t};
    case 3: return {p, q, vd};
    case 4: return {t, p, vd};
    default: return {vd, p, q};
  }
}

}  // namespace brilvane::effects
