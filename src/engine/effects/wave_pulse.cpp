// The pulse look of the wave: one colour whose level breathes with the bass, shaped by a wave that
// travels along the strip with the middle level, scaled by the overall level.
#include <algorithm>
#include <cmath>

#include "engine/effects/float_math.h"
#include "engine/effects/wave_styles.h"

namespace brilvane::effects {

DoubleRows render_wave_pulse(const WaveState& s) {
  const auto color = leading_color(find_param(s.p, "color")).value_or(std::array<double, 3>{255.0, 60.0, 180.0});
  const double pulse = 0.18 + 0.72 * (0.5 + 0.5 * std::sin(s.t * ((1.6 + 3.6 * s.low) * s.speed_mult)));
  const float travel = narrow_radians(s.t * ((0.8 + 1.5 * s.mid) * s.speed_mult));
  const double level = 0.42 + 0.42 * s.energy;

  DoubleRows out(s.x.size());
  for (size_t i = 0; i < s.x.size(); ++i) {
    const float shape = 0.46f + 0.54f * (0.5f + 0.5f * std::sin(1.8f * s.x[i] - travel));
    const double amp = std::clamp((pulse * static_cast<double>(shape)) * level, 0.0, 0.92);
    for (size_t k = 0; k < 3; ++k) out[i][k] = color[k] * amp * s.gain;
  }
  return out;
}

}  // namespace brilvane::effects
