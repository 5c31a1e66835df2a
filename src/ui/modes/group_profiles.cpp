/*
 * Supplies the default scene and palette choices and brings stored ones into a usable form. Stored
 * JSON may hold unexpected types, so the repairs test a value before use and put a default in its
 * place when it does not fit. The palette repair returns a new object of three members, while the
 * scene repair rewrites only mode and style and keeps the other members.
 */
#include "ui/modes/group_profiles.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "ui/text/palette_tables.h"
#include "ui/text/scene_keys.h"

namespace brilvane {
namespace {

bool has_key(std::span<const std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

SceneProfile default_scene_profile() {
  return {{"group", "Mood"}, {"mode", "wave"}, {"style", "flow"},
          {"palette", "ocean"}, {"speed", "s3"}, {"intensity", "i3"}};
}

PaletteProfile default_palette_profile(const std::string& first_combo_key) {
  return {{"tab", "color"}, {"color", {255, 0, 0}}, {"combo", first_combo_key}};
}

Json overlay_profile(Json base, const Json& stored) {
  // Members are replaced whole, not merged: a stored colour array takes the place of the base's
  // array.
  if (!base.is_object()) base = Json::object();
  if (stored.is_object())
    for (const auto& [key, value] : stored.items()) base[key] = value;
  return base;
}

std::optional<ColorTriple> color_triple_of(const Json& value) {
  // Entries after the third are ignored, so [10, 20, 30, 40] gives 10, 20, 30.
  if (!value.is_array() || value.size() < 3) return std::nullopt;
  ColorTriple color{};
  for (size_t channel = 0; channel < color.size(); ++channel) {
    const Json& item = value[channel];
    if (!item.is_number()) return std::nullopt;
    const double level = item.get<double>();
    if (!std::isfinite(level)) return std::nullopt;
    color[channel] = static_cast<int>(clamp_to_int(level, 0, 255));
  }
  return color;
}

Json color_json(const ColorTriple& rgb) { return Json::array({rgb[0], rgb[1], rgb[2]}); }

std::string _palette_tab_key_from_index(int index) {
  // An index outside the tab order, such as the -1 of no selection, means the colour tab.
  if (index < 0 || index >= static_cast<int>(PALETTE_TAB_ORDER.size())) return "color";
  return std::string(PALETTE_TAB_ORDER[static_cast<size_t>(index)]);
}

PaletteProfile normalised_palette_profile(const Json& profile, const std::vector<std::string>& combo_keys) {
  const Json stored = profile.is_object() ? profile : Json::object();
  std::string tab = text_or(stored, "tab");
  if (std::find(PALETTE_TAB_ORDER.begin(), PALETTE_TAB_ORDER.end(), tab) == PALETTE_TAB_ORDER.end()) tab = "color";
  std::string combo = text_or(stored, "combo");
  if (!combo_keys.empty() && std::find(combo_keys.begin(), combo_keys.end(), combo) == combo_keys.end())
    combo = combo_keys.front();
  const Json* color = find_member(stored, "color");
  const ColorTriple rgb = (color ? color_triple_of(*color) : std::nullopt).value_or(ColorTriple{255, 0, 0});
  return {{"tab", tab}, {"color", color_json(rgb)}, {"combo", combo}};
}

SceneProfile normalised_scene_profile(SceneProfile profile) {
  if (!profile.is_object()) profile = Json::object();
  std::string mode = text_or(profile, "mode");
  // The mode is settled before the style because the list of styles depends on it. A style known
  // only to another mode is replaced by the first style of this one.
  if (!has_key(SCENE_MODE_KEYS, mode)) mode = SCENE_MODE_KEYS.front();
  const std::span<const std::string_view> styles = scene_style_keys(mode);
  const std::string style = text_or(profile, "style");
  profile["mode"] = mode;
  profile["style"] = has_key(styles, style) ? style : std::string(styles.front());
  return profile;
}

}  // namespace brilvane
