#pragma once
// The scene page's options: the scene groups with their default choices, the scene modes (engine
// mode keys) with four styles each, the palettes, speeds and intensities. Built once on first use,
// then only read (any thread). Option names are the Simplified Chinese texts of the language data.
#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "models/frames.h"

namespace brilvane {

struct SceneOption {
  std::string key;
  QString name;         // Simplified Chinese
  Rgb rgb;              // palette options only
  double factor = 1.0;  // speed and intensity options only
};

// The scene group keys, written with their capitals, in the order the page offers them.
inline constexpr std::array<std::string_view, 5> SCENE_GROUP_KEYS{"Mood", "Scenery", "Life", "Festival", "DIY"};

// The default scene choice of a scene group.
struct SceneGroupDefault {
  std::string_view group;
  std::string_view mode;
  std::string_view style;
  std::string_view palette;
  std::string_view speed;
  std::string_view intensity;
};

inline constexpr std::array<SceneGroupDefault, 5> SCENE_GROUP_DEFAULT_PROFILE{{
    {"Mood", "wave", "flow", "violet", "s3", "i3"},
    {"Scenery", "meteor", "trail", "ocean", "s2", "i3"},
    {"Life", "wave", "flow", "forest", "s3", "i2"},
    {"Festival", "rainbow", "neon", "rose", "s4", "i4"},
    {"DIY", "wave", "flow", "cyber", "s3", "i3"},
}};

// wave, breathing, meteor, rainbow, solid.
const std::vector<SceneOption>& SCENE_MODE_OPTIONS();

// The four styles of a scene mode, in order; empty for a mode that is not in the table.
const std::vector<SceneOption>& SCENE_STYLE_OPTIONS(std::string_view mode);

const std::vector<SceneOption>& SCENE_PALETTE_OPTIONS();
const std::vector<SceneOption>& SCENE_SPEED_OPTIONS();
const std::vector<SceneOption>& SCENE_INTENSITY_OPTIONS();

}  // namespace brilvane
