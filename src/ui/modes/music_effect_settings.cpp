/*
 * Turns a stored map into the three music levels, each inside its range. Each level is read on its
 * own, so one bad entry leaves the other two as stored.
 */
#include "ui/modes/music_effect_settings.h"

#include <cmath>

namespace brilvane {
namespace {

double music_level(const Json& map, const char* key, double fallback, double low, double high) {
  const auto found = map.find(key);
  if (found == map.end()) return fallback;
  const std::optional<double> value = to_double(*found);
  // Tested before the clamp: an infinite value would otherwise land on a limit instead of the
  // fallback.
  if (!value || !std::isfinite(*value)) return fallback;
  return clamp_value(*value, low, high);
}

}  // namespace

MusicEffectSettings _coerce_music_effect_settings(const Json& value) {
  MusicEffectSettings settings;
  if (!value.is_object()) return settings;
  // An intensity of 9.0 becomes 3.0.
  settings.music_intensity =
      music_level(value, "music_intensity", settings.music_intensity, MUSIC_INTENSITY_MIN, MUSIC_INTENSITY_MAX);
  settings.music_contrast =
      music_level(value, "music_contrast", settings.music_contrast, MUSIC_CONTRAST_MIN, MUSIC_CONTRAST_MAX);
  settings.music_decay = music_level(value, "music_decay", settings.music_decay, MUSIC_DECAY_MIN, MUSIC_DECAY_MAX);
  return settings;
}

}  // namespace brilvane
