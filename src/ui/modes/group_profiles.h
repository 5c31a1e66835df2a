#pragma once
// A device group's scene and palette choices as the window keeps and stores them, their defaults
// and the repair of a stored choice, so that what the pages show and what the devices get agree.
// Pure values; any thread.
#include <optional>
#include <string>
#include <vector>

#include "ui/widgets/color_triple.h"
#include "utils/json_convert.h"

namespace brilvane {

// SceneProfile: the texts group, mode, style, palette, speed and intensity; members other
// versions may have added stay in place.
using SceneProfile = Json;
// PaletteProfile: exactly tab ("color", "card" or "combo"), color ([r, g, b]) and combo (a
// combination key).
using PaletteProfile = Json;

// Group "Mood", mode "wave", style "flow", palette "ocean", speed "s3", intensity "i3".
SceneProfile default_scene_profile();

// Tab "color", colour red, the given combination key.
PaletteProfile default_palette_profile(const std::string& first_combo_key);

// `base` with every member of `stored` laid over it (stored members win; extra members stay);
// a `stored` that is not a map adds nothing.
Json overlay_profile(Json base, const Json& stored);

// A colour as three whole channels 0..255: the first three items of a list of at least three
// items, each a finite number clamped to 0..255 and cut toward zero; none when the value is no
// such list or one of the three is not a finite number.
std::optional<ColorTriple> color_triple_of(const Json& value);

// [r, g, b].
Json color_json(const ColorTriple& rgb);

// The palette tab at a tab page index; "color" for an index outside the three tabs.
std::string _palette_tab_key_from_index(int index);

// A palette profile repaired for use, with exactly the members tab, color and combo: a tab that is
// not one of the three (exact spelling) becomes "color"; a combination key that `combo_keys`
// lacks becomes the first of them (stays as it is when the list is empty); a colour that
// color_triple_of cannot read becomes red. A value that is not a map counts as an empty one.
// Never throws.
PaletteProfile normalised_palette_profile(const Json& profile, const std::vector<std::string>& combo_keys);

// A scene profile whose mode and style the scene page offers: a mode that is no scene mode
// becomes "wave" (the page's first mode); a style that the mode lacks becomes the mode's first
// style. Every other member stays as it is (a palette, speed or intensity key that no option
// carries already means the first option, on the page and in the effect alike). A value that is
// not a map counts as an empty one. Never throws.
SceneProfile normalised_scene_profile(SceneProfile profile);

}  // namespace brilvane
