#pragma once
// A device group's scene and palette choices as the window keeps and stores them: JSON objects
// whose members other versions may have added stay in place. The defaults, and the repair of a
// stored palette choice. Pure values; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// SceneProfile: the texts group, mode, style, palette, speed and intensity (not validated).
using SceneProfile = Json;
// PaletteProfile: tab ("color", "card" or "combo"), color ([r, g, b]) and combo (a combination key).
using PaletteProfile = Json;

// Group "Mood", mode "wave", style "flow", palette "ocean", speed "s3", intensity "i3".
SceneProfile default_scene_profile();

// Tab "color", colour red, the given combination key.
PaletteProfile default_palette_profile(const std::string& first_combo_key);

// `base` with every member of `stored` laid over it (stored members win; extra members stay).
Json overlay_profile(Json base, const Json& stored);

// A palette profile repaired for use: a tab that is not one of the three becomes "color"; a
// combination key that `combo_keys` lacks becomes the first of them (stays as it is when the list
// is empty); a colour that is not a list of three finite numbers becomes red, and each channel of
// a usable one is cut to a whole number within 0..255. Never throws.
PaletteProfile normalised_palette_profile(PaletteProfile profile, const std::vector<std::string>& combo_keys);

}  // namespace brilvane
