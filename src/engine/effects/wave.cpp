/*
 * Settles the settings and audio levels into one WaveState, then hands it to the chosen style.
 * Settings come first because the level scaling needs the sensitivity. The silence test follows
 * and may return a black frame before the LED positions are built.
 */
#include "engine/effects/wave.h"

#include <algorithm>
#include <string>

#include "engine/effects/float_math.h"
#include "engine/effects/wave_helpers.h"
#include "engine/effects/wave_styles.h"

namespace brilvane::effects {

namespace {

double scaled_level(double level, double sensitivity) { return std::clamp(level * sensitivity, 0.0, 1.2); }

}  // namespace

EffectFrame render_wave(int total_leds, double t, const BandSpectrum* audio_data, const ModeParams* params) {
  if (total_leds <= 0) return LedFrame{};
  WaveState s;
  s.p = params;
  s.t = t;
  const Json* style_value = find_param(params, "style");
  const std::string style = style_value == nullptr ? "flow" : lower(text_of(*style_value));
  s.sensitivity = std::max(0.2, param_number(params, "sensitivity", 1.0)) * 0.98;
  s.motion = std::max(0.2, param_number(params, "motion", 4.0));
  s.gain = std::max(0.4, param_number(params, "gain", 1.0));
  // Sensitivity must be set before this line, since it is the default here: with no parameters
  // both are 0.98.
  s.intensity_scale = std::clamp(param_strict_number(params, "intensity_scale", s.sensitivity), 0.35, 2.2);
  s.base_color = _safe_color(find_param(params, "color"));
  s.speed_mult = std::clamp(s.motion / 3.1, 0.4, 3.6);

  AudioMetrics metrics = _audio_metrics(audio_data);
  s.energy = scaled_level(metrics.energy, s.sensitivity);
  s.low = scaled_level(metrics.low, s.sensitivity);
  s.mid = scaled_level(metrics.mid, s.sensitivity);
  s.high = scaled_level(metrics.high, s.sensitivity);
  // The bands move over unscaled, so the peak below is a raw level while the four averages carry
  // the sensitivity.
  s.bands = std::move(metrics.bands);
  const double band_peak = s.bands.empty() ? 0.0 : *std::max_element(s.bands.begin(), s.bands.end());
  const double silence_floor = std::clamp(param_strict_number(params, "silence_floor", 0.02), 0.0, 0.2);
  const bool audio_reactive = audio_data != nullptr && param_truth(params, "audio_reactive", true);

  // The peak keeps the strip lit when one loud band vanishes in the averages. The comparison is
  // strict and the averages are never negative, so a floor of 0 never blanks.
  if (audio_reactive && std::max({s.energy, s.low, s.mid, s.high, band_peak}) < silence_floor) {
    return LedFrame(static_cast<size_t>(total_leds));
  }
  s.x = evenly_spaced<float>(0.0, TWO_PI, total_leds);

  if (style == "spectrum") return render_wave_spectrum(s);
  if (style == "strobe") return render_wave_strobe(s);
  if (style == "pulse") return render_wave_pulse(s);
  return render_wave_flow(s);
}

}  // namespace brilvane::effects
