#pragma once
// Evenly spaced unit positions and piecewise-linear interpolation over them, shared by every path
// that resamples a row of values onto another length (audio bands onto pixels, shapes onto
// folded layouts). Pure functions; any thread.
#include <cstddef>
#include <span>
#include <vector>

namespace brilvane {

// `count` positions evenly spaced over 0..1, both ends included, as 32-bit floats (element i is
// i / (count - 1) rounded once, the last exactly 1.0). A single position is 0.0.
std::vector<float> unit_positions(size_t count);

// Piecewise-linear interpolation of `fp` over the ascending sample points `xp` (same length, at
// least one), evaluated at `x` in double precision; points outside take the end values.
double interpolate(double x, std::span<const float> xp, std::span<const float> fp);

}  // namespace brilvane
