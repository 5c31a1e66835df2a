// The strobe look of the wave: one colour on the whole strip, its level following a smoothed beat
// and lifted as the bass or the overall level passes a threshold, with a faint ripple on top.
#include <algorithm>
#include <cmath>

#include "engine/effects/float_math.h"
#include "engine/effects/wave_styles.h"

namespace brilvane::effects {

DoubleRows render_wave_strobe(const WaveState& s) {
  const double threshold = param_number(s.p, "threshold", 0.38);
  const double strobe_rate = std::clamp(param_strict_number(s.p, "strobe_rate", 7.0), 1.0, 8.0);
  const double u = 0.5 + 0.5 * std::sin(s.t * strobe_rate);
  const double beat = u * u * (3.0 - 2.0 * u);
  const double beat_gate =
      std::clamp((std::max(s.low, s.energy * 0.9) - threshold) / std::max(0.02, 1.0 - threshold), 0.0, 1.0);
  const double amp = std::clamp((0.1 + 0.22 * beat) + 0.56 * beat_gate, 0.0, 0.88);
  const auto color = leading_color(find_param(s.p, "color")).value_or(std::array<double, 3>{255.0, 110.0, 40.0});
  const Rgb64 scaled{color[0] * amp, color[1] * amp, color[2] * amp};
  const float ripple_phase = narrow_radians(s.t * 1.4);

  DoubleRows out(s.x.size());
  for (size_t i = 0; i < s.x.size(); ++i) {
    const float shimmer = 0.78f + 0.22f * (0.5f + 0.5f * std::sin(s.x[i] * 2.2f + ripple_phase));
    for (size_t k = 0; k < 3; ++k) out[i][k] = scaled[k] * static_cast<double>(shimmer) * s.gain;
  }
  return out;
}

}  // namespace brilvane::effects
