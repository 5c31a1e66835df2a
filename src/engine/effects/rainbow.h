#pragma once
// Rainbow: a hue sweep along the strip that drifts with time, or, when the parameters carry a
// palette, the same moving position indexing a closed loop of those colours (blended or stepped).
// Keys (all optional): hue_speed (0.08 turns/s), saturation (1, 0..1), value (1, 0..1),
// density (1 turn across the strip, at least 0.05), hue_offset (0 turns), palette_colors
// (rows of at least three numbers, all rows the same length), palette_step (false).
// A malformed palette renders the hue sweep. Pure function; safe from any thread.
#include "engine/effects/effect_frame.h"
#include "engine/effects/mode_params.h"

namespace brilvane::effects {

// Hue sweep: N rows of 64-bit colour in 0..255*value. Palette forms: N rows of 8-bit colour.
// Empty for N <= 0.
EffectFrame render_rainbow(int total_leds, double t, const ModeParams* params = nullptr);

}  // namespace brilvane::effects
