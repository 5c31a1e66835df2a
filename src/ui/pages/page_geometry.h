#pragma once
// Heights the mode pages compute from their tables, as pure functions. Any thread.
#include <map>
#include <string>

namespace brilvane {

// The preset grid: rows of 4 buttons 34 high, 8 apart, and 6 spare pixels.
int music_preset_grid_height(int presets);

struct PaletteStackHeights {
  int combo_rows = 1;     // at least 1
  int combo_stack_h = 0;  // what the combination grid needs
  int stack_fixed_h = 0;  // the tab stack: the tallest of the colour tab, the card tab and the grid
};

// For `combinations` buttons over `columns` columns (`button_h` high, `spacing` apart), with the
// nominal heights of the colour and card tabs (162 and 120 where the map lacks them).
PaletteStackHeights palette_stack_heights(int combinations, int columns, int button_h, int spacing,
                                          const std::map<std::string, int>& tab_heights);

}  // namespace brilvane
