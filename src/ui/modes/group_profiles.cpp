#include "ui/modes/group_profiles.h"

#include <algorithm>
#include <cmath>

namespace brilvane {
namespace {

constexpr std::string_view PROFILE_TABS[] = {"color", "card", "combo"};

std::optional<Json> usable_color(const Json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  Json color = Json::array();
  for (const Json& channel : value) {
    if (!channel.is_number()) return std::nullopt;
    const double level = channel.get<double>();
    if (!std::isfinite(level)) return std::nullopt;
    color.push_back(clamp_to_int(level, 0, 255));
  }
  return color;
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
  if (!base.is_object()) base = Json::object();
  if (stored.is_object())
    for (const auto& [key, value] : stored.items()) base[key] = value;
  return base;
}

PaletteProfile normalised_palette_profile(PaletteProfile profile, const std::vector<std::string>& combo_keys) {
  if (!profile.is_object()) profile = Json::object();
  const std::string tab = profile.contains("tab") ? text_of(profile["tab"]) : "";
  if (std::find(std::begin(PROFILE_TABS), std::end(PROFILE_TABS), tab) == std::end(PROFILE_TABS))
    profile["tab"] = "color";
  const std::string combo = profile.contains("combo") ? text_of(profile["combo"]) : "";
  if (!combo_keys.empty() && std::find(combo_keys.begin(), combo_keys.end(), combo) == combo_keys.end())
    profile["combo"] = combo_keys.front();
  else
    profile["combo"] = combo;
  profile["color"] = usable_color(profile.contains("color") ? profile["color"] : Json()).value_or(Json{255, 0, 0});
  return profile;
}

}  // namespace brilvane
