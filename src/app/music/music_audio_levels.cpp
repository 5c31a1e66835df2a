/*
 * Follows each pixel's scaled level with a smoothed value and a peak hold, both kept in the
 * object, so an output depends on the calls before it and one call counts as one frame.
 */
#include "app/music/music_audio_levels.h"

#include <algorithm>

#include "app/music/music_math.h"

namespace brilvane {

MusicAudioLevels::Levels MusicAudioLevels::advance(const Levels& levels, double brightness) {
  const float gain = static_cast<float>(brightness);
  Levels out{};
  for (size_t k = 0; k < levels.size(); ++k) {
    const float target = std::clamp(static_cast<float>(levels[k]) * gain * 0.82f, 0.0f, 220.0f);
    const float prev = smooth_[k];
    const float alpha = target > prev ? 0.2f : 0.055f;
    float smooth = prev + (target - prev) * alpha;
    // From rest, a target of 220 would give a step of 44; this holds it to 20.
    smooth = std::min(smooth, prev + 20.0f);
    smooth = std::max(smooth, prev * 0.91f);
    const float peak = std::max(smooth, peak_hold_[k] * 0.965f);
    smooth = std::max(smooth, peak * 0.18f);
    smooth_[k] = smooth;
    peak_hold_[k] = peak;
    out[k] = to_byte(smooth, 220.0);
    if (levels[k] > 0 && out[k] == 0) out[k] = 1;
  }
  return out;
}

}  // namespace brilvane
