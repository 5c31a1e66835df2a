/*
 * Holds the gradient table of the background themes and answers lookups by key. Every lookup goes
 * through find_theme, a linear search whose null result means an unknown key; the public functions
 * turn that into the fallback's stops or into false.
 */
#include "ui/text/background_themes.h"

#include <algorithm>

namespace brilvane {

const std::vector<BackgroundTheme>& BACKGROUND_THEME_STOPS() {
  // Built on the first call and kept until the program ends, so the references and pointers handed
  // out stay valid.
  static const std::vector<BackgroundTheme> themes{
      {"aurora", {{0.0, {15, 32, 74}}, {0.3, {126, 126, 10}}, {0.66, {132, 8, 120}}, {1.0, {9, 116, 136}}}},
      {"sunset", {{0.0, {96, 34, 20}}, {0.28, {173, 78, 20}}, {0.62, {156, 40, 86}}, {1.0, {58, 38, 112}}}},
      {"ocean", {{0.0, {8, 34, 72}}, {0.3, {7, 78, 110}}, {0.62, {10, 56, 126}}, {1.0, {6, 24, 74}}}},
      {"forest", {{0.0, {18, 56, 34}}, {0.3, {36, 92, 52}}, {0.62, {56, 70, 38}}, {1.0, {24, 48, 32}}}},
      {"midnight", {{0.0, {18, 20, 34}}, {0.3, {38, 36, 62}}, {0.62, {28, 26, 44}}, {1.0, {12, 18, 30}}}},
      {"neon_nova", {{0.0, {16, 12, 40}}, {0.24, {30, 60, 178}}, {0.52, {142, 22, 178}}, {1.0, {176, 56, 108}}}},
      {"prism_rush",
       {{0.0, {12, 24, 58}},
        {0.22, {14, 128, 176}},
        {0.5, {62, 168, 118}},
        {0.78, {178, 148, 44}},
        {1.0, {178, 62, 68}}}},
      {"electric_storm",
       {{0.0, {6, 12, 30}}, {0.3, {30, 38, 116}}, {0.58, {82, 22, 166}}, {0.84, {18, 146, 168}}, {1.0, {10, 84, 142}}}},
      {"cyber_arena",
       {{0.0, {10, 8, 24}},
        {0.26, {176, 40, 92}},
        {0.52, {176, 94, 22}},
        {0.76, {40, 162, 122}},
        {1.0, {24, 108, 178}}}},
      {"rainbow_flux",
       {{0.0, {178, 44, 76}},
        {0.2, {178, 102, 28}},
        {0.4, {178, 158, 40}},
        {0.6, {46, 166, 104}},
        {0.8, {48, 124, 178}},
        {1.0, {130, 56, 178}}}},
  };
  return themes;
}

namespace {

// The comparison is exact and case-sensitive: "Aurora" is not found.
const BackgroundTheme* find_theme(std::string_view key) {
  const auto& themes = BACKGROUND_THEME_STOPS();
  const auto found = std::find_if(themes.begin(), themes.end(), [&](const BackgroundTheme& t) { return t.key == key; });
  return found == themes.end() ? nullptr : &*found;
}

}  // namespace

const std::vector<GradientStop>& background_theme_stops(std::string_view key) {
  const BackgroundTheme* theme = find_theme(key);
  // The second search is dereferenced without a check, so the table must keep a row for the
  // fallback key. With it, "lava" gives the stops of "aurora"; renaming that row alone would
  // dereference null.
  return (theme ? theme : find_theme(FALLBACK_BACKGROUND_THEME))->stops;
}

bool is_background_theme(std::string_view key) { return find_theme(key) != nullptr; }

}  // namespace brilvane
