#pragma once
// The music parameters of one rendered frame, resolved from the group state and the audio
// analyser's capture settings. A stored value that cannot be read counts as absent (its fall-back
// applies) and is reported once through the trace sink, so that a bad setting neither fails every
// frame nor floods the trace.
//
// Thread use: one reader per renderer, called only on the thread that renders.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/controller/group_state.h"
#include "utils/json_convert.h"

namespace brilvane {

struct MusicParams {
  double brightness = 1.0;        // 0.01..1.0
  std::string style = "spectrum"; // lower-cased
  std::string spread_word = "ltr"; // normalised spread word (see music_spread.h)
  double rhythm_boost = 2.0;      // music intensity, 0.5..3.0
  double rhythm_contrast = 1.45;  // 0.6..2.5
  double rhythm_decay = 0.78;     // 0.5..0.96
  bool has_color = false;         // a non-null `color` entry is present
  std::array<float, 3> base{};    // base colour, channels / 255 (the default when `color` is unusable)
};

// Whether a stored value is blank: null, false, zero, an empty text, list or object.
bool is_blank(const Json& value);

class MusicParamReader {
 public:
  using TraceSink = std::function<void(const std::string&)>;

  explicit MusicParamReader(TraceSink trace = {});

  // `audio_settings` is the analyser's capture-settings mapping (an empty object when unavailable).
  MusicParams resolve(const GroupState& state, const Json& audio_settings);

 private:
  // A finite number from params[key], else from audio_settings[key], else `fallback`.
  double rhythm_value(const Json& params, const Json& audio_settings, const char* key, double fallback);
  std::array<float, 3> base_color(const Json& color);
  // Traces "<what> <value>" the first time a key holds this unreadable value.
  void report_unreadable(const std::string& key, const Json& value);

  TraceSink trace_;
  std::map<std::string, std::string, std::less<>> reported_;
};

}  // namespace brilvane
