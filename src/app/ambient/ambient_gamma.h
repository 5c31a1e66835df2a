#pragma once
// Colour correction of output frames: the gamma table, its plain and hue-keeping application, and
// the ambient controller's brightness scaling with its floor for lit channels.
//
// Pure functions: they take the frame by value and return the corrected frame, so a caller that
// moves its frame in pays no copy and a caller that keeps it sees it unchanged. Any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "models/frames.h"

namespace brilvane {

// Entry i is the corrected level of input level i. Entry 0 is 0 and entry 255 is 255 for every
// gamma in 0.1..5.0.
using GammaLut = std::array<uint8_t, 256>;

// Nearest channel value with ties to even, clamped to 0..255; NaN gives 0. Every rounding step
// of the colour path (tables, hue-keeping gamma, resampling) goes through it.
uint8_t round_to_channel(double value);

// Table for `gamma` (the exponent itself: above 1 darkens the middle levels), computed in single
// precision and rounded half to even; none when gamma is within 1e-6 of 1.0. The caller clamps the
// gamma first; a non-finite gamma gives none (no correction) rather than a table of garbage.
std::optional<GammaLut> build_gamma_lut(double gamma);

// Every channel value replaced by its table entry; no table: the frame as given.
LedFrame apply_gamma(LedFrame frame, const GammaLut* lut);

// The brightest channel of each pixel through the table, the other channels scaled by the same
// factor (single precision, half to even), so the hue stays; a pixel whose peak maps to 0 goes
// black. No table: the frame as given.
LedFrame apply_gamma_preserve_hue(LedFrame frame, const GammaLut* lut);

// Scales every channel by `brightness` clamped to 0..1 (single precision, truncated toward zero);
// a channel lit in the input stays at least 1. At 0.999 or more the frame is returned unchanged,
// at 0 (or NaN) it goes black.
LedFrame apply_ambient_brightness(LedFrame frame, double brightness);
// The same for R, G, B values in one flat run; throws std::invalid_argument when their number is
// not a multiple of 3.
LedFrame apply_ambient_brightness(std::span<const uint8_t> flat_rgb, double brightness);

}  // namespace brilvane
