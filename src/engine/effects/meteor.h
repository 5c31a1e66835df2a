#pragma once
// Meteor: a glowing head that moves along the strip at a steady speed, its glow falling off
// exponentially on both sides, optionally with a travelling shimmer.
// Keys (all optional): speed (45 LEDs/s, at least 1), tail (8 LEDs, at least 0.8),
// sparkle (0, 0..1), gain (1, 0.2..2), wrap (true: distances around a ring), color ((255, 160, 80)).
// Pure function; safe from any thread.
#include "engine/effects/effect_frame.h"
#include "engine/effects/mode_params.h"

namespace brilvane::effects {

// N rows of 32-bit colour, unclamped (up to 2.8 times the colour); empty for N <= 0.
EffectFrame render_meteor(int total_leds, double t, const ModeParams* params = nullptr);

}  // namespace brilvane::effects
