/*
 * Lights each LED by its distance from a head position computed from the time alone, so frames can
 * be rendered in any order. The settings are read and bounded first, then narrowed to 32-bit
 * floats for the per-LED loop. Each row is the colour times an exponential falloff, raised by the
 * shimmer when sparkle is on, then times the gain.
 */
#include "engine/effects/meteor.h"

#include <algorithm>
#include <cmath>

#include "engine/effects/float_math.h"

namespace brilvane::effects {

EffectFrame render_meteor(int total_leds, double t, const ModeParams* params) {
  if (total_leds <= 0) return LedFrame{};
  const double speed = std::max(1.0, param_number(params, "speed", 45.0));
  const double tail = std::max(0.8, param_number(params, "tail", 8.0));
  const double sparkle = std::clamp(param_strict_number(params, "sparkle", 0.0), 0.0, 1.0);
  const double gain = std::clamp(param_strict_number(params, "gain", 1.0), 0.2, 2.0);
  const bool wrap = param_truth(params, "wrap", true);
  const auto color = _norm_color(find_param(params, "color"), {255.0, 160.0, 80.0});

  const double ring = std::max(1.0, static_cast<double>(total_leds));
  // The product is reduced in double before narrowing, so a large t does not cost the head its
  // fractional position.
  const float head = static_cast<float>(floored_mod(t * speed, ring));
  const float tail32 = static_cast<float>(tail);
  const float sparkle32 = static_cast<float>(sparkle);
  const float gain32 = static_cast<float>(gain);
  const float ripple_phase = narrow_radians(14.0 * t);
  const float count = static_cast<float>(total_leds);
  const Rgb32 color32{static_cast<float>(color[0]), static_cast<float>(color[1]), static_cast<float>(color[2])};

  FloatRows out(static_cast<size_t>(total_leds));
  for (int i = 0; i < total_leds; ++i) {
    const float idx = static_cast<float>(i);
    const float along = std::fabs(idx - head);
    // The shorter way round: with 10 LEDs and the head at 9, LED 0 is 9 away along the strip but 1
    // across the seam.
    const float dist = wrap ? std::min(along, count - along) : along;
    float trail = std::exp(-dist / tail32);
    if (sparkle > 0.0) {
      const float jitter = 0.5f + 0.5f * std::sin(0.65f * idx + ripple_phase);
      // The falloff is at most 1, so full sparkle could double it; the cap holds it at 1.4.
      trail = std::clamp(trail * (1.0f + sparkle32 * jitter), 0.0f, 1.4f);
    }
    Rgb32& row = out[static_cast<size_t>(i)];
    for (size_t k = 0; k < 3; ++k) row[k] = (trail * color32[k]) * gain32;
  }
  return out;
}

}  // namespace brilvane::effects
