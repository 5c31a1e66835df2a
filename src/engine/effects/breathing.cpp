/*
 * Reads and limits the parameters, computes one level from the time, and repeats the scaled colour
 * for every LED.
 */
#include "engine/effects/breathing.h"

#include <algorithm>
#include <cmath>

namespace brilvane::effects {

EffectFrame render_breathing(int total_leds, double t, const ModeParams* params) {
  if (total_leds <= 0) return LedFrame{};
  const double rate = std::max(0.1, param_number(params, "rate", 2.2));
  const double min_level = std::clamp(param_strict_number(params, "min_level", 0.15), 0.0, 1.0);
  // Using min_level as the lower bound keeps std::clamp's bounds in order; a max_level below it
  // gives a steady level.
  const double max_level = std::clamp(param_strict_number(params, "max_level", 1.0), min_level, 1.8);
  const double phase = param_number(params, "phase", 0.0);
  const auto color = _norm_color(find_param(params, "color"), {255.0, 120.0, 60.0});

  // Sine and level once per frame; every LED is the same triple.
  const double pulse = 0.5 + 0.5 * std::sin(t * rate + phase);
  // With the default levels, a pulse of 0.5 gives 0.15 + 0.85 × 0.5 = 0.575.
  const double level = min_level + (max_level - min_level) * pulse;
  Rgb64 base{};
  // The colour is rounded to 32 bits before the 64-bit product, which affects the exact result.
  for (size_t k = 0; k < 3; ++k) base[k] = static_cast<double>(static_cast<float>(color[k])) * level;
  return DoubleRows(static_cast<size_t>(total_leds), base);
}

}  // namespace brilvane::effects
