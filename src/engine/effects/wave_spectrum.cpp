// The spectrum look of the wave: band levels laid along the strip as a drifting rainbow, or a
// synthetic spectrum of two travelling sines when there are no levels.
#include <algorithm>
#include <cmath>

#include "engine/effects/float_math.h"
#include "engine/effects/wave_styles.h"

namespace brilvane::effects {

namespace {

// Colours one LED from its level before the square root, its hue and its flicker. Hue and flicker
// are 32-bit for the synthetic source and 64-bit for the measured one, following the arithmetic
// that made them; the value term takes the flicker's width.
void colour_led(const WaveState& s, float band_v, auto hue, auto flicker, Rgb64& out) {
  using F = decltype(flicker);
  const float level = std::sqrt(std::clamp(band_v, 0.0f, 1.0f));
  const float sat = std::clamp((0.66f + 0.26f * level) + static_cast<float>(0.08 * s.intensity_scale), 0.0f, 1.0f);
  const F value = std::clamp(static_cast<F>(0.06f + static_cast<float>(0.62 + 0.16 * s.intensity_scale) * level) +
                                 static_cast<F>(0.05 + 0.04 * s.intensity_scale) * flicker,
                             F(0), F(0.88));
  const auto rgb = _hsv_to_rgb(hue, sat, value);
  for (size_t k = 0; k < 3; ++k) out[k] = rgb[k] * 255.0;
  if (s.base_color) {
    const Rgb32& base = *s.base_color;
    const float boost = 0.65f + 0.35f * level;
    for (size_t k = 0; k < 3; ++k) {
      const float tint = 0.3f + 0.7f * (base[k] / 255.0f);
      out[k] = out[k] * tint * boost + static_cast<double>(base[k] * 0.22f * boost);
    }
  }
  const double finish = 0.7 + 0.32 * s.intensity_scale;
  for (size_t k = 0; k < 3; ++k) out[k] = out[k] * s.gain * finish;
}

}  // namespace

DoubleRows render_wave_spectrum(const WaveState& s) {
  const int n = static_cast<int>(s.x.size());
  const double hue_drift = s.t * (0.03 + 0.14 * s.speed_mult);
  const double flicker_phase = s.t * ((0.8 + 1.8 * s.energy) * s.speed_mult);
  DoubleRows out(static_cast<size_t>(n));

  if (s.bands.empty()) {
    // Synthetic spectrum, 32-bit throughout.
    const std::vector<float> pos = evenly_spaced<float>(0.0, 1.0, n);
    const double phase = s.t * (0.85 + 1.55 * s.speed_mult);
    const float wave1_phase = narrow_radians(phase);
    const float wave2_phase = narrow_radians(phase * 0.7);
    const float two_pi = static_cast<float>(TWO_PI);
    const float intensity = static_cast<float>(0.55 + 0.6 * s.intensity_scale);
    const float drift = narrow_turns(hue_drift);
    const float flicker32 = narrow_radians(flicker_phase);
    const float last_index = static_cast<float>(std::max(1, n - 1));
    for (int i = 0; i < n; ++i) {
      const float p = pos[static_cast<size_t>(i)];
      const float dyn = 0.5f + 0.5f * std::sin(two_pi * (2.1f * p) + wave1_phase);
      const float dyn2 = 0.5f + 0.5f * std::sin(two_pi * (1.2f * p) - wave2_phase);
      const float band_v = std::clamp(((0.18f + 0.52f * dyn) + 0.3f * dyn2) * intensity, 0.0f, 1.0f);
      const float hue = floored_mod(p + drift, 1.0f);
      const float band_idx = std::floor(p * last_index);
      const float flicker = 0.5f + 0.5f * std::sin(flicker32 + band_idx * 0.12f);
      colour_led(s, band_v, hue, flicker, out[static_cast<size_t>(i)]);
    }
    return out;
  }

  // Measured spectrum: each LED shows one band; hue and flicker in 64-bit.
  const int band_count = static_cast<int>(s.bands.size());
  const std::vector<int32_t> band_idx = evenly_spaced_floor(0.0, band_count - 1, n);
  const double hue_span = std::max(1.0, static_cast<double>(band_count - 1));
  const float sensitivity = static_cast<float>(s.sensitivity);
  for (int i = 0; i < n; ++i) {
    const int32_t band = band_idx[static_cast<size_t>(i)];
    const float band_v = std::clamp(s.bands[static_cast<size_t>(band)] * sensitivity, 0.0f, 1.0f);
    const double hue = floored_mod(band / hue_span + hue_drift, 1.0);
    const double flicker = 0.5 + 0.5 * std::sin(flicker_phase + band * 0.12);
    colour_led(s, band_v, hue, flicker, out[static_cast<size_t>(i)]);
  }
  return out;
}

}  // namespace brilvane::effects
