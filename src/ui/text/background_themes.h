#pragma once
// The window's background themes: their keys in the order the settings offer them and the colour
// stops of each theme's gradient. Their captions are the texts "bg_theme_" + key. Constant data.
#include <array>
#include <string_view>
#include <vector>

#include "models/frames.h"

namespace brilvane {

inline constexpr std::array<std::string_view, 10> BACKGROUND_THEME_ORDER{
    "aurora", "sunset", "ocean", "forest", "midnight",
    "neon_nova", "prism_rush", "electric_storm", "cyber_arena", "rainbow_flux"};

// The theme shown for an unknown key.
inline constexpr std::string_view FALLBACK_BACKGROUND_THEME = "aurora";

// One gradient stop: a position from 0.0 to 1.0 and its colour.
struct GradientStop {
  double position = 0.0;
  Rgb color;
};

struct BackgroundTheme {
  std::string_view key;
  std::vector<GradientStop> stops;  // ascending, first at 0.0, last at 1.0
};

// Every theme of BACKGROUND_THEME_ORDER, in that order.
const std::vector<BackgroundTheme>& BACKGROUND_THEME_STOPS();

// The stops of a theme; an unknown key gives those of FALLBACK_BACKGROUND_THEME.
const std::vector<GradientStop>& background_theme_stops(std::string_view key);

bool is_background_theme(std::string_view key);

}  // namespace brilvane
