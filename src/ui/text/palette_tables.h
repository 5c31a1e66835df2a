#pragma once
// The palette page's fixed tables: its tabs and their heights, the grid of colour combinations,
// the 120 card colours and the 36 four-colour combinations. Built once on first use, then only
// read (any thread). The combinations' names are the Simplified Chinese texts of the language data.
#include <QString>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/frames.h"

namespace brilvane {

// Tab keys in tab order (index 0, 1, 2): free colour, colour cards, combinations.
inline constexpr std::array<std::string_view, 3> PALETTE_TAB_ORDER{"color", "card", "combo"};

// Height in pixels reserved for each tab's content (for "combo" the least; its grid may need more).
inline constexpr std::array<std::pair<std::string_view, int>, 3> PALETTE_TAB_STACK_HEIGHT{
    {{"color", 162}, {"card", 120}, {"combo", 84}}};

inline constexpr int PALETTE_COMBO_COLS = 18;     // columns of the grid of combination buttons
inline constexpr int PALETTE_COMBO_BTN_H = 32;    // height of one combination button
inline constexpr int PALETTE_COMBO_SPACING = 6;   // spacing between combination buttons

struct PaletteCombination {
  std::string key;
  QString name;                 // Simplified Chinese display name
  std::array<Rgb, 4> colors;    // in order
};

// 120 colours: four saturation bands (0.28, 0.46, 0.64, 0.82) of 30 hues 12 degrees apart from red,
// at full value, each channel truncated from 255 x the HSV result.
const std::vector<Rgb>& PALETTE_CARD_COLORS();

// The 36 combinations in display order.
const std::vector<PaletteCombination>& PALETTE_COMBINATIONS();

// The combination with this key (exact match); an unknown key gives the first combination.
const PaletteCombination& _palette_combo_by_key(std::string_view combo_key);

}  // namespace brilvane
