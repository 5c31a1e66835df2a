#pragma once
// The three global music levels every device group's music mode shares, with their ranges and
// the lenient reading of a stored map. Pure values; any thread.
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr double MUSIC_INTENSITY_MIN = 0.5, MUSIC_INTENSITY_MAX = 3.0;
inline constexpr double MUSIC_CONTRAST_MIN = 0.6, MUSIC_CONTRAST_MAX = 2.5;
inline constexpr double MUSIC_DECAY_MIN = 0.5, MUSIC_DECAY_MAX = 0.96;

struct MusicEffectSettings {
  double music_intensity = 2.0;
  double music_contrast = 1.45;
  double music_decay = 0.78;
  friend bool operator==(const MusicEffectSettings&, const MusicEffectSettings&) = default;
};

// Picks the three levels out of a map (other keys ignored) and clamps each to its range; a level
// that is missing, unreadable or not finite takes its default, and anything but a map gives the
// defaults. Never throws.
MusicEffectSettings _coerce_music_effect_settings(const Json& value);

}  // namespace brilvane
