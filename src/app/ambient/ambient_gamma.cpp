/*
 * Corrects frames channel by channel, either through a 256-entry table or by a brightness factor.
 * Table building and hue-keeping gamma round through round_to_channel, while brightness scaling
 * truncates and then lifts lit channels back to at least 1. Nothing is kept between calls: the
 * caller owns the table and passes it by pointer, null meaning no correction.
 */
#include "app/ambient/ambient_gamma.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace brilvane {
namespace {

uint8_t scale_truncated(uint8_t value, float level) {
  const float scaled = std::min(255.0f, static_cast<float>(value) * level);
  // A value of 3 at level 0.2 scales to 0.6 and truncates to 0, so the line below returns 1.
  const auto out = static_cast<uint8_t>(scaled);
  // A lit channel never goes dark by dimming alone.
  return (out == 0 && value > 0) ? uint8_t{1} : out;
}

}  // namespace

uint8_t round_to_channel(double value) {
  const double rounded = std::nearbyint(value);  // ties to even in the default rounding mode
  // Both bounds are settled before the cast, since converting a double outside uint8_t's range is
  // undefined behaviour.
  if (!(rounded > 0.0)) return 0;                // also NaN
  return rounded >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(rounded);
}

std::optional<GammaLut> build_gamma_lut(double gamma) {
  if (!std::isfinite(gamma) || std::fabs(gamma - 1.0) < 1e-6) return std::nullopt;
  const float exponent = static_cast<float>(gamma);
  GammaLut lut{};
  for (int i = 0; i < 256; ++i) {
    const float level = static_cast<float>(i) / 255.0f;
    // With gamma 2.0, entry 128 is (128/255)² × 255, about 64.25, stored as 64.
    lut[static_cast<size_t>(i)] = round_to_channel(std::pow(level, exponent) * 255.0f);
  }
  return lut;
}

LedFrame apply_gamma(LedFrame frame, const GammaLut* lut) {
  if (lut == nullptr) return frame;
  for (Rgb& c : frame) c = Rgb{(*lut)[c.r], (*lut)[c.g], (*lut)[c.b]};
  return frame;
}

LedFrame apply_gamma_preserve_hue(LedFrame frame, const GammaLut* lut) {
  if (lut == nullptr) return frame;
  for (Rgb& c : frame) {
    const uint8_t peak = std::max({c.r, c.g, c.b});
    // A black pixel has peak 0 and must skip the division. If peak 200 maps to 100, the factor is
    // 0.5 and a channel of 50 becomes 25.
    const float factor = peak > 0 ? static_cast<float>((*lut)[peak]) / static_cast<float>(peak) : 0.0f;
    c = Rgb{round_to_channel(static_cast<float>(c.r) * factor), round_to_channel(static_cast<float>(c.g) * factor),
            round_to_channel(static_cast<float>(c.b) * factor)};
  }
  return frame;
}

LedFrame apply_ambient_brightness(LedFrame frame, double brightness) {
  // NaN counts as dark: a brightness nobody can read must not light the strip at full.
  const double clamped = std::isnan(brightness) ? 0.0 : std::clamp(brightness, 0.0, 1.0);
  if (clamped >= 0.999) return frame;
  // Zero needs its own branch: scale_truncated would lift every lit channel to 1 and leave the
  // strip glowing.
  if (clamped <= 0.0) {
    std::fill(frame.begin(), frame.end(), Rgb{});
    return frame;
  }
  const auto level = static_cast<float>(clamped);
  for (Rgb& c : frame) c = Rgb{scale_truncated(c.r, level), scale_truncated(c.g, level), scale_truncated(c.b, level)};
  return frame;
}

LedFrame apply_ambient_brightness(std::span<const uint8_t> flat_rgb, double brightness) {
  if (flat_rgb.size() % 3 != 0) throw std::invalid_argument("frame values are not a multiple of 3");
  LedFrame frame(flat_rgb.size() / 3);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = Rgb{flat_rgb[3 * i], flat_rgb[3 * i + 1], flat_rgb[3 * i + 2]};
  return apply_ambient_brightness(std::move(frame), brightness);
}

}  // namespace brilvane
