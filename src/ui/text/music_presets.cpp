/*
 * Joins a fixed table of preset settings with names and icons from the text catalog into the list
 * of music presets. The list is built once, on first use, and later calls return the same rows. A
 * preset's place in the table also decides its number, which music_mode_number finds by key.
 */
#include "ui/text/music_presets.h"

#include <optional>

#include "ui/text/text_catalog.h"

namespace brilvane {
namespace {

// An empty optional means that the setting is left out of the parameters altogether, which differs
// from storing zero.
struct PresetRow {
  const char* key;
  Rgb icon_rgb;
  const char* style;
  const char* spread;
  double sensitivity;
  std::optional<double> motion;
  std::optional<double> threshold;
  std::optional<double> strobe_rate;
  bool colored;  // params carry `color`, the icon colour
};

// The order matters: inserting or moving a row renumbers those after it. "rock" is 1 and "night"
// is 16.
const PresetRow PRESET_ROWS[] = {
    {"rock", {255, 70, 170}, "pulse", "center_out", 1.08, 3.3, {}, {}, true},
    {"edm", {255, 120, 40}, "strobe", "edge_in", 1.05, {}, 0.38, 7.0, true},
    {"bass", {255, 40, 40}, "pulse", "edge_in", 1.12, 2.5, {}, {}, true},
    {"vocal", {80, 210, 255}, "spectrum", "ltr", 1.1, {}, {}, {}, false},
    {"flow", {70, 190, 255}, "flow", "ltr", 1.02, 3.1, {}, {}, false},
    {"reverse", {70, 190, 255}, "flow", "rtl", 1.0, 3.1, {}, {}, true},
    {"center_bloom", {135, 220, 255}, "pulse", "center_out", 1.04, 2.7, {}, {}, true},
    {"edge_focus", {255, 95, 120}, "pulse", "edge_in", 1.06, 2.9, {}, {}, true},
    {"jazz", {255, 160, 80}, "pulse", "mirror", 1.05, 2.2, {}, {}, true},
    {"classic", {120, 180, 255}, "spectrum", "center_out", 0.95, {}, {}, {}, false},
    {"lofi", {90, 140, 255}, "flow", "rtl", 0.9, 1.8, {}, {}, true},
    {"scroll", {90, 210, 255}, "flow", "bounce", 0.98, 3.5, {}, {}, true},
    {"split_wave", {110, 235, 190}, "flow", "split_roll", 1.02, 3.0, {}, {}, true},
    {"energy", {255, 85, 35}, "strobe", "scatter", 1.08, {}, 0.4, 7.5, true},
    {"retro", {200, 80, 255}, "spectrum", "mirror", 1.05, {}, {}, {}, false},
    {"night", {70, 130, 255}, "flow", "bounce", 0.92, 2.6, {}, {}, false},
};

}  // namespace

const std::vector<MusicPreset>& MUSIC_PRESETS() {
  static const std::vector<MusicPreset> rows = [] {
    const TextCatalog& catalog = text_catalog();
    // The catalog must hold this language, since at() throws when it is missing instead of falling
    // back.
    const CaptionMap& names = catalog.music_preset_text.at(std::string(ROW_NAME_LANG));
    std::vector<MusicPreset> out;
    for (const PresetRow& row : PRESET_ROWS) {
      // For "edm" this ends as style "strobe", spread "edge_in", sensitivity 1.05, threshold 0.38,
      // strobe_rate 7.0 and color [255, 120, 40], without a motion entry.
      Json params = {{"style", row.style}, {"spread", row.spread}, {"sensitivity", row.sensitivity}};
      if (row.motion) params["motion"] = *row.motion;
      if (row.threshold) params["threshold"] = *row.threshold;
      if (row.strobe_rate) params["strobe_rate"] = *row.strobe_rate;
      if (row.colored) params["color"] = {row.icon_rgb.r, row.icon_rgb.g, row.icon_rgb.b};
      // A preset without a caption is named by its key. The parameters are moved last, as they are
      // not used again in this round.
      out.push_back({row.key, caption_or(names, row.key, QString::fromUtf8(row.key)),
                     caption_or(catalog.row_music_preset_icons, row.key, {}),
                     row.icon_rgb, "wave", std::move(params)});
    }
    return out;
  }();
  return rows;
}

// Numbers start at 1, so 0 is free to mean an unknown key.
int music_mode_number(std::string_view key) {
  const auto& rows = MUSIC_PRESETS();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].key == key) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace brilvane
