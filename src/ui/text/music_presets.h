#pragma once
// The sixteen music presets. A row's position, counted from 1, is the music mode number that the
// controller's set-mode command carries. Every row renders with the engine mode "wave"; `params`
// holds only the wave parameters the preset sets (style, spread, sensitivity, and some of motion,
// threshold, strobe_rate, color as [r, g, b]). Built once on first use, then only read (any
// thread). Names and icon glyphs are the Simplified Chinese texts of the language data.
#include <QString>
#include <string>
#include <vector>

#include "models/frames.h"
#include "utils/json_convert.h"

namespace brilvane {

struct MusicPreset {
  std::string key;
  QString name;    // Simplified Chinese display name
  QString icon;    // one glyph
  Rgb icon_rgb;
  std::string mode = "wave";
  Json params = Json::object();
};

const std::vector<MusicPreset>& MUSIC_PRESETS();

// The music mode number of a preset key (1 to 16), or 0 for a key that is not in the table.
int music_mode_number(std::string_view key);

}  // namespace brilvane
