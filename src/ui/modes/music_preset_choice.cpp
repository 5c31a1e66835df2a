/*
 * Looks up rows of the fixed preset table and turns them into plain records.
 */
#include "ui/modes/music_preset_choice.h"

namespace brilvane {

const MusicPreset& _find_music_preset(std::string_view preset_key) {
  const std::vector<MusicPreset>& rows = MUSIC_PRESETS();
  for (const MusicPreset& row : rows)
    if (row.key == preset_key) return row;
  // Needs a table with at least one row.
  return rows.front();
}

Json music_preset_record(const MusicPreset& preset) {
  return {{"key", preset.key},
          {"name", preset.name.toStdString()},
          {"icon", preset.icon.toStdString()},
          {"icon_rgb", {preset.icon_rgb.r, preset.icon_rgb.g, preset.icon_rgb.b}},
          {"mode", preset.mode},
          {"params", preset.params}};
}

const Json& music_preset_records() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid and later calls copy nothing.
  static const Json records = [] {
    Json out = Json::array();
    for (const MusicPreset& preset : MUSIC_PRESETS()) out.push_back(music_preset_record(preset));
    return out;
  }();
  return records;
}

}  // namespace brilvane
