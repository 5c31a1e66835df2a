// The flow look of the wave, the default: with a base colour, that colour blended with a rotated
// copy of itself along the strip; without one, red following the bass, green the middle and blue
// the treble, each as a travelling wave.
#include <algorithm>
#include <cmath>

#include "engine/effects/float_math.h"
#include "engine/effects/wave_styles.h"

namespace brilvane::effects {

namespace {

DoubleRows colour_form(const WaveState& s, const Rgb32& base) {
  Rgb32 c0{};
  for (size_t k = 0; k < 3; ++k) c0[k] = std::clamp(base[k], 0.0f, 255.0f);
  const Rgb32 c1{c0[2], c0[0], c0[1]};
  const float mix_phase = narrow_radians(s.t * (s.motion * 1.35));
  const double amp = std::clamp(0.16 + 0.58 * ((0.35 + 0.45 * s.low) + 0.25 * s.mid), 0.0, 0.95);
  const float shimmer_phase = narrow_radians(s.t * ((0.55 + s.high * 0.75) * s.speed_mult));

  DoubleRows out(s.x.size());
  for (size_t i = 0; i < s.x.size(); ++i) {
    const float x = s.x[i];
    const float mix = 0.5f + 0.5f * std::sin(2.4f * x - mix_phase);
    const float shimmer = 0.72f + 0.28f * (0.5f + 0.5f * std::sin(x * 1.35f + shimmer_phase));
    for (size_t k = 0; k < 3; ++k) {
      const float rgb = c0[k] * (0.32f + 0.68f * mix) + c1[k] * (0.22f + 0.78f * (1.0f - mix));
      out[i][k] = ((static_cast<double>(rgb) * amp) * static_cast<double>(shimmer)) * s.gain;
    }
  }
  return out;
}

FloatRows palette_form(const WaveState& s) {
  const float wave_phase = narrow_radians(s.t * s.motion);
  const float blue_phase = narrow_radians(s.t * (0.9 + 1.6 * s.high));
  const float red_scale = static_cast<float>(95.0 + 160.0 * s.low);
  const float green_scale = static_cast<float>(65.0 + 170.0 * s.mid);
  const float gain = static_cast<float>(s.gain);

  FloatRows out(s.x.size());
  for (size_t i = 0; i < s.x.size(); ++i) {
    const float x = s.x[i];
    const float w = 0.5f + 0.5f * std::sin(3.0f * x - wave_phase);
    const float blue = 80.0f + 175.0f * (0.5f + 0.5f * std::sin(x + blue_phase));
    out[i] = Rgb32{(w * red_scale) * gain, ((1.0f - w) * green_scale) * gain, blue * gain};
  }
  return out;
}

}  // namespace

EffectFrame render_wave_flow(const WaveState& s) {
  if (s.base_color) return colour_form(s, *s.base_color);
  return palette_form(s);
}

}  // namespace brilvane::effects
