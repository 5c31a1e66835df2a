#pragma once
// Helpers of the wave effect: the colour reader that never fails and the reduction of the audio
// band levels to an energy and three band levels. Pure functions; safe from any thread.
#include <optional>
#include <vector>

#include "engine/effects/effect_frame.h"
#include "engine/effects/mode_params.h"
#include "models/frames.h"

namespace brilvane::effects {

// Any rectangular nest of lists holding exactly three finite numbers ([r, g, b], [[r, g, b]],
// [[r], [g], [b]]) gives them as 32-bit floats clamped to 0..255. Anything else, or an absent
// value, gives none.
std::optional<Rgb32> _safe_color(const Json* color);

// The band levels condensed. The four levels carry 32-bit precision.
struct AudioMetrics {
  double energy = 0.0;  // 0.55 * mean of all levels + 0.45 * low
  double low = 0.0;     // mean of the first max(2, n/5) levels
  double mid = 0.0;     // mean of the levels up to max(low_end + 1, 62 n / 100); low when none
  double high = 0.0;    // mean of the rest; mid when none
  std::vector<float> bands;  // the levels, non-finite ones as 0; empty without audio
};

// Absent or empty levels give zeros and no bands. A level that is not finite counts as 0.
AudioMetrics _audio_metrics(const BandSpectrum* audio_data);

}  // namespace brilvane::effects
