#pragma once
// The keys of the scene modes and of their styles, apart from their names: what a stored scene
// choice is checked against without loading the language data.
#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace brilvane {

// The scene modes (engine mode keys), in the order the page offers them.
inline constexpr std::array<std::string_view, 5> SCENE_MODE_KEYS{"wave", "breathing", "meteor", "rainbow", "solid"};

// The four styles of each scene mode, in order.
inline constexpr std::array<std::pair<std::string_view, std::array<std::string_view, 4>>, 5> SCENE_STYLE_KEYS{{
    {"wave", {"flow", "pulse", "strobe", "spectrum"}},
    {"breathing", {"soft", "deep", "dream", "quick"}},
    {"meteor", {"comet", "trail", "spark", "storm"}},
    {"rainbow", {"calm", "vivid", "neon", "drift"}},
    {"solid", {"fixed", "warm", "cool", "rich"}},
}};

// The styles of a scene mode; empty for a mode that is not in the table.
constexpr std::span<const std::string_view> scene_style_keys(std::string_view mode) {
  const auto found = std::find_if(SCENE_STYLE_KEYS.begin(), SCENE_STYLE_KEYS.end(),
                                  [mode](const auto& entry) { return entry.first == mode; });
  if (found == SCENE_STYLE_KEYS.end()) return {};
  return found->second;
}

}  // namespace brilvane
