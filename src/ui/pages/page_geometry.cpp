/*
 * Turns item counts into fixed pixel heights by rounding up to whole rows; negative counts are
 * treated as zero.
 */
#include "ui/pages/page_geometry.h"

#include <algorithm>

namespace brilvane {

int music_preset_grid_height(int presets) {
  // Adding 3 before dividing by 4 rounds up: 9 presets make 3 rows, so 102 + 16 + 6 = 124.
  const int rows = (std::max(presets, 0) + 4 - 1) / 4;
  return rows * 34 + std::max(0, rows - 1) * 8 + 6;
}

PaletteStackHeights palette_stack_heights(int combinations, int columns, int button_h, int spacing,
                                          const std::map<std::string, int>& tab_heights) {
  const auto nominal = [&tab_heights](const char* tab, int fallback) {
    const auto found = tab_heights.find(tab);
    return found == tab_heights.end() ? fallback : found->second;
  };
  PaletteStackHeights heights;
  columns = std::max(columns, 1);
  // An empty table still reserves one row; columns is already at least 1, so the division is
  // defined.
  heights.combo_rows = std::max(1, (std::max(combinations, 0) + columns - 1) / columns);
  heights.combo_stack_h = heights.combo_rows * button_h + std::max(0, heights.combo_rows - 1) * spacing + 4;
  heights.stack_fixed_h = std::max({nominal("color", 162), nominal("card", 120), heights.combo_stack_h});
  return heights;
}

}  // namespace brilvane
