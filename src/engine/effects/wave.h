#pragma once
// Wave: the audio-driven effect with the styles flow (the default, also for unknown names),
// spectrum, strobe and pulse. Keys read here (all optional): style ("flow"), sensitivity (1.0),
// motion (4.0), gain (1.0), intensity_scale (the derived sensitivity), color (none),
// silence_floor (0.02), audio_reactive (true); the styles read threshold, strobe_rate and color.
// With audio levels passed and audio_reactive on, a quiet input blanks the strip.
// Pure function; safe from any thread.
#include "engine/effects/effect_frame.h"
#include "engine/effects/mode_params.h"
#include "models/frames.h"

namespace brilvane::effects {

// `audio_data` null means no audio levels. Returns N rows: 8-bit zeros when silent, otherwise the
// style's unclamped 32-bit or 64-bit rows; empty for N <= 0.
EffectFrame render_wave(int total_leds, double t, const BandSpectrum* audio_data,
                        const ModeParams* params = nullptr);

}  // namespace brilvane::effects
