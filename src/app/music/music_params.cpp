/*
 * Reads loosely typed settings into a fully filled set of parameters, so that later stages need no
 * checks of their own. Each entry passes through a lookup, a readability test and a fall-back, and
 * numbers are then clamped to their range. The only state that lasts between calls is the last
 * unreadable text per key, which keeps a repeated bad value from being traced again.
 */
#include "app/music/music_params.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/music/music_hue.h"
#include "app/music/music_spread.h"

namespace brilvane {

namespace {

// The result points into `object`, which must stay alive and unchanged while the pointer is in
// use.
const Json* find_key(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<double> finite_number(const Json& value) {
  const std::optional<double> number = to_double(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::array<float, 3> scaled_to_unit(const std::array<float, 3>& channels) {
  return {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f};
}

}  // namespace

bool is_blank(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number()) return value.get<double>() == 0.0;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  return value.empty();
}

MusicParamReader::MusicParamReader(TraceSink trace) : trace_(std::move(trace)) {}

MusicParams MusicParamReader::resolve(const GroupState& state, const Json& audio_settings) {
  // find_key answers "absent" for anything but an object, so no copy of the parameters is needed.
  const Json& params = state.mode_params;
  MusicParams out;
  // A brightness that is not a number reads as full, like a missing one.
  const double brightness = std::isnan(state.brightness) ? 1.0 : state.brightness;
  // Zero, a negative value and -inf all end at 0.01, so brightness never reaches zero here.
  out.brightness = std::max(0.01, std::min(brightness, 1.0));

  const Json* style = find_key(params, "style");
  if (style && !is_blank(*style)) out.style = lower(text_of(*style));

  const Json* spread = find_key(params, "spread");
  // Only a missing "spread" brings in "direction"; a blank "spread" still hides it and gives
  // "ltr".
  if (!spread) spread = find_key(params, "direction");
  out.spread_word = normalize_spread_word(spread && !is_blank(*spread) ? text_of(*spread) : "ltr");

  // A readable number out of range is clamped, not replaced by the fall-back: an intensity of 9
  // becomes 3.0.
  out.rhythm_boost = std::clamp(rhythm_value(params, audio_settings, "music_intensity", 2.0), 0.5, 3.0);
  out.rhythm_contrast = std::clamp(rhythm_value(params, audio_settings, "music_contrast", 1.45), 0.6, 2.5);
  out.rhythm_decay = std::clamp(rhythm_value(params, audio_settings, "music_decay", 0.78), 0.5, 0.96);

  const Json* color = find_key(params, "color");
  // This records presence, not usability: a text in `color` sets the flag while `base` holds the
  // default colour.
  out.has_color = color && !color->is_null();
  out.base = out.has_color ? base_color(*color) : scaled_to_unit(MUSIC_DEFAULT_BASE_COLOR);
  return out;
}

double MusicParamReader::rhythm_value(const Json& params, const Json& audio_settings, const char* key,
                                      double fallback) {
  if (const Json* value = find_key(params, key)) {
    if (const auto number = finite_number(*value)) return *number;
    // After the report the search goes on to the audio settings, where an unreadable value is
    // passed over without a trace.
    report_unreadable(key, *value);
  }
  if (const Json* value = find_key(audio_settings, key)) {
    if (const auto number = finite_number(*value)) return *number;
  }
  return fallback;
}

std::array<float, 3> MusicParamReader::base_color(const Json& color) {
  if (!color.is_array() || color.size() < 3) return scaled_to_unit(MUSIC_DEFAULT_BASE_COLOR);
  std::array<float, 3> channels{};
  for (size_t c = 0; c < 3; ++c) {
    const std::optional<double> number = finite_number(color[c]);
    if (!number) {
      report_unreadable("color", color);
      return scaled_to_unit(MUSIC_DEFAULT_BASE_COLOR);
    }
    // The clamp comes before the narrowing because a double beyond the range of float has no
    // defined conversion. Channels are not limited to 0..255, so the base may lie outside 0..1.
    channels[c] = static_cast<float>(std::clamp(*number, -1e30, 1e30));
  }
  return scaled_to_unit(channels);
}

void MusicParamReader::report_unreadable(const std::string& key, const Json& value) {
  const std::string text = text_of(value);
  // One text is remembered per key, so the bad values x, x, y, x give three traces. A readable
  // value in between does not clear the entry.
  const auto [it, inserted] = reported_.try_emplace(key, text);
  if (!inserted) {
    if (it->second == text) return;
    it->second = text;
  }
  if (trace_) trace_("music parameter " + key + " is not a number (" + text + "); ignored");
}

}  // namespace brilvane
