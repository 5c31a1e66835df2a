// The palette page's choices: a colour from the colour field, a colour card or a four-colour
// combination, stored per group and applied to the target groups in palette mode; the window's
// solid colour with its swatch and hex text; loading a group's profile into the page without
// feedback.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "ui/modes/syncing_guard.h"
#include "ui/modes/target_groups.h"
#include "ui/text/captions.h"
#include "ui/text/palette_tables.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/palette_swatch_button.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Pads each channel to two hex digits, so {255, 128, 0} gives "#FF8000". A channel outside 0 to
// 255 would break the six-digit form, so callers pass clamped values.
QString hex_color(const ColorTriple& rgb) {
  return QString("#%1%2%3")
      .arg(rgb[0], 2, 16, QChar('0'))
      .arg(rgb[1], 2, 16, QChar('0'))
      .arg(rgb[2], 2, 16, QChar('0'))
      .toUpper();
}

ColorTriple rgb_as_triple(const Rgb& color) { return {color.r, color.g, color.b}; }

// Collected once, on the first call, in table order; the profile readers below hand this list to
// the normaliser.
const std::vector<std::string>& combination_keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const PaletteCombination& combination : PALETTE_COMBINATIONS()) out.push_back(combination.key);
    return out;
  }();
  return keys;
}

}  // namespace

// A group with nothing stored passes a null Json, which the overlay counts as empty, so the result
// is the window's default profile, normalised.
PaletteProfile MainWindow::_palette_profile_for_group(const std::string& group_key) const {
  const auto found = _group_palette_profiles.find(group_key);
  const Json stored = found == _group_palette_profiles.end() ? Json() : found->second;
  return normalised_palette_profile(overlay_profile(_default_palette_profile, stored), combination_keys());
}

// The tab comes from the stack, not from the buttons, and counts as "color" before the stack
// exists. Only the card tab takes the card colour; the combo tab carries _solid_color along.
PaletteProfile MainWindow::_palette_profile_from_ui() const {
  const std::string tab = palette_tab_stack ? _palette_tab_key_from_index(palette_tab_stack->currentIndex()) : "color";
  const ColorTriple& color = tab == "card" ? _palette_card_color : _solid_color;
  return {{"tab", tab}, {"color", color_json(color)}, {"combo", _palette_combo_by_key(_palette_combo_key).key}};
}

// Loads a profile into the page without storing it or sending it to the controller: while the
// syncing guard lives, _palette_color_changed and _palette_apply_to_targets return at once.
void MainWindow::_set_palette_ui_by_profile(const PaletteProfile& profile) {
  const PaletteProfile shown =
      normalised_palette_profile(overlay_profile(_default_palette_profile, profile), combination_keys());
  const std::string tab = shown.at("tab").get<std::string>();
  const ColorTriple color = color_triple_of(shown.at("color")).value_or(ColorTriple{255, 0, 0});
  {
    const SyncingGuard syncing(_palette_ui_syncing);
    _set_palette_tab_ui(tab);
    _set_palette_card_color_ui(color);
    _set_palette_combo_ui(shown.at("combo").get<std::string>());
    // Must follow the combo step above, which resolves _palette_combo_key. On the combo tab the
    // combination's first colour wins over the colour in the profile.
    const ColorTriple solid = tab == "combo" ? rgb_as_triple(_palette_combo_by_key(_palette_combo_key).colors.front()) : color;
    _solid_color_changed(solid, /*log=*/false, std::nullopt, /*sync_controller=*/false);
  }
  // Reads the page back instead of using `shown`, so the preview matches what the controls now
  // hold.
  _update_palette_preview(_palette_profile_from_ui());
}

// Stores the page's state for every target group but sends it on only for those now in palette
// mode; the others just keep it stored. Handlers must set tab, colour and combination first,
// because the profile is read back from them.
void MainWindow::_palette_apply_to_targets(const std::optional<QString>& log_msg) {
  if (_palette_ui_syncing) return;
  const PaletteProfile profile = _palette_profile_from_ui();
  const std::vector<std::string> targets = _target_groups();
  for (const std::string& group : targets) _group_palette_profiles[group] = profile;
  for (const std::string& group : groups_in_mode(targets, _group_modes, "palette"))
    _apply_group_mode_to_controller(group);
  _update_palette_preview(profile);
  if (!_initializing) _save_user_settings();
  if (log_msg && !log_msg->isEmpty()) _log(*log_msg);
}

// Keeps the solid colour, the colour field, the swatch and the hex text in step. The palette
// handlers pass sync_controller false, since their colour goes out through
// _palette_apply_to_targets. With no target_groups given, only the active device group is sent the
// colour.
void MainWindow::_solid_color_changed(ColorTriple rgb, bool log, std::optional<std::vector<std::string>> target_groups,
                                      bool sync_controller) {
  // {300, -5, 20} becomes {255, 0, 20}; the two-digit hex text below relies on this range.
  for (int& channel : rgb) channel = std::clamp(channel, 0, 255);
  _solid_color = rgb;
  if (sync_controller) {
    const std::vector<double> color{double(rgb[0]), double(rgb[1]), double(rgb[2])};
    for (const std::string& group : target_groups.value_or(std::vector<std::string>{_active_device_group}))
      controller->set_group_solid_color(group, color);
  }
  if (palette_widget && palette_widget->current_color() != rgb) {
    // Without the block, setting the field would emit its signals as if the user had picked the
    // colour.
    const QSignalBlocker blocked(palette_widget);
    palette_widget->set_color(rgb);
  }
  if (color_preview)
    color_preview->setStyleSheet(QString("background: rgb(%1, %2, %3); border: 2px solid rgba(255,255,255,0.75); "
                                         "border-radius: 8px;")
                                     .arg(rgb[0])
                                     .arg(rgb[1])
                                     .arg(rgb[2]));
  if (color_value) color_value->setText(hex_color(rgb));
  if (log) _log("Solid color: " + hex_color(rgb));
}

// An unknown key falls back to the first entry of PALETTE_TAB_ORDER. Stack and buttons change with
// their signals blocked, so a tab-change handler can call this without setting off another change.
void MainWindow::_set_palette_tab_ui(const std::string& tab_key) {
  const auto found = std::find(PALETTE_TAB_ORDER.begin(), PALETTE_TAB_ORDER.end(), tab_key);
  const size_t index = found == PALETTE_TAB_ORDER.end() ? 0 : static_cast<size_t>(found - PALETTE_TAB_ORDER.begin());
  const std::string tab(PALETTE_TAB_ORDER[index]);
  if (palette_tab_stack) {
    const QSignalBlocker blocked(palette_tab_stack);
    palette_tab_stack->setCurrentIndex(static_cast<int>(index));
    palette_tab_stack->setFixedHeight(_palette_stack_fixed_h);
  }
  for (auto& [key, button] : palette_tab_buttons) {
    const QSignalBlocker blocked(button);
    button->setChecked(key == tab);
  }
  // A combination has several colours, so the single swatch and hex text are hidden for it.
  if (color_value) color_value->setVisible(tab != "combo");
  if (color_preview) color_preview->setVisible(tab != "combo");
}

// A card is matched by its first colour alone, and one without colours counts as black; cards
// sharing a first colour are therefore checked together.
void MainWindow::_set_palette_card_color_ui(ColorTriple rgb) {
  _palette_card_color = rgb;
  for (PaletteSwatchButton* swatch : palette_card_buttons) {
    const std::vector<ColorTriple> colors = swatch->colors();
    const QSignalBlocker blocked(swatch);
    swatch->setChecked((colors.empty() ? ColorTriple{0, 0, 0} : colors.front()) == _palette_card_color);
  }
}

// Keeps the key of the combination actually found, so an unknown key is replaced by a real one
// before the buttons are compared with it.
void MainWindow::_set_palette_combo_ui(const std::string& combo_key) {
  _palette_combo_key = _palette_combo_by_key(combo_key).key;
  for (auto& [key, button] : palette_combo_buttons) {
    const QSignalBlocker blocked(button);
    button->setChecked(key == _palette_combo_key);
  }
}

void MainWindow::_palette_tab_changed(int index) {
  const std::string tab = _palette_tab_key_from_index(index);
  _set_palette_tab_ui(tab);
  // The card tab sends its chosen card: the colour row says so, not the free colour left before.
  if (tab == "card") _solid_color_changed(_palette_card_color, /*log=*/false, std::nullopt, /*sync_controller=*/false);
  _palette_apply_to_targets();  // a tab change writes no log line
}

// Card colour and tab are both set before the apply, which reads the card colour only when the
// stack shows the card tab.
void MainWindow::_palette_card_selected(ColorTriple rgb) {
  _set_palette_card_color_ui(rgb);
  _set_palette_tab_ui("card");
  _solid_color_changed(rgb, /*log=*/false, std::nullopt, /*sync_controller=*/false);
  _palette_apply_to_targets("Palette card: " + hex_color(_solid_color));
}

void MainWindow::_palette_color_changed(ColorTriple rgb) {
  // A colour change during a profile load would otherwise switch the page to the "color" tab.
  if (_palette_ui_syncing) return;
  _set_palette_tab_ui("color");
  _solid_color_changed(rgb, /*log=*/false, std::nullopt, /*sync_controller=*/false);
  _palette_apply_to_targets("Palette color: " + color_value->text());
}

// The solid colour follows the combination's first colour, so the stored profile carries that
// colour beside the key.
void MainWindow::_palette_combo_selected(const std::string& combo_key) {
  _set_palette_combo_ui(combo_key);
  _set_palette_tab_ui("combo");
  const PaletteCombination& combination = _palette_combo_by_key(combo_key);
  _solid_color_changed(rgb_as_triple(combination.colors.front()), /*log=*/false, std::nullopt, /*sync_controller=*/false);
  _palette_apply_to_targets("Palette combo: " + _palette_combo_display_name(combination, _resolved_language()));
}

}  // namespace brilvane
