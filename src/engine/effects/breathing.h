#pragma once
// Breathing: the whole strip in one colour whose level swells and fades along a sine.
// Keys (all optional): rate (2.2 rad/s, at least 0.1), min_level (0.15, 0..1),
// max_level (1.0, min_level..1.8), phase (0.0 rad), color ((255, 120, 60)).
// Pure function; safe from any thread.
#include "engine/effects/effect_frame.h"
#include "engine/effects/mode_params.h"

namespace brilvane::effects {

// N rows of 64-bit colour, unclamped (up to 1.8 times the colour); empty for N <= 0.
EffectFrame render_breathing(int total_leds, double t, const ModeParams* params = nullptr);

}  // namespace brilvane::effects
