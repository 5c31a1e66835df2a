#pragma once
// The four looks of the wave effect and the values render_wave settles before it picks one.
// Internal to the wave; each style reads the state and returns its frame, already times `gain`.
#include <optional>
#include <vector>

#include "engine/effects/effect_frame.h"
#include "engine/effects/mode_params.h"

namespace brilvane::effects {

struct WaveState {
  const ModeParams* p = nullptr;  // the caller's parameters, only read
  double t = 0.0;
  double sensitivity = 0.98;      // max(0.2, stored) * 0.98
  double motion = 4.0;            // at least 0.2
  double gain = 1.0;              // at least 0.4
  double intensity_scale = 0.98;  // 0.35..2.2
  double speed_mult = 4.0 / 3.1;  // motion / 3.1 within 0.4..3.6
  std::optional<Rgb32> base_color;
  double energy = 0.0;  // the levels times sensitivity, within 0..1.2
  double low = 0.0;
  double mid = 0.0;
  double high = 0.0;
  std::vector<float> bands;  // unscaled levels, lowest band first; empty without audio
  std::vector<float> x;      // LED positions from 0 to 2*pi, both ends included
};

DoubleRows render_wave_spectrum(const WaveState& s);
DoubleRows render_wave_strobe(const WaveState& s);
DoubleRows render_wave_pulse(const WaveState& s);
// 64-bit rows in the colour form, 32-bit rows in the palette form (no base colour).
EffectFrame render_wave_flow(const WaveState& s);

}  // namespace brilvane::effects
