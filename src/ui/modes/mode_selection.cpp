// Mode selection and the groups' music, palette and scene choices as the window's pages show
// them. The mode-selection issue builds them in full (the conversion of each choice into the
// controller's effect parameters, the music presets' parameters, the scene effect specs).
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <cmath>

#include "ui/text/captions.h"
#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/scene_tables.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/palette_swatch_button.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// These numbers are the page positions in mode_stack, so they have to follow the order in which
// its pages were added. An unknown mode shows page 0, the screen page.
int mode_page_index(const std::string& mode) {
  if (mode == "music") return 1;
  if (mode == "palette") return 2;
  if (mode == "scene") return 3;
  return 0;
}

QString hex_color(const ColorTriple& rgb) {
  // Each channel is padded to two hex digits, so {255, 10, 0} becomes #FF0A00. Channels have to
  // lie within 0..255, as a larger one would take a third digit.
  return QString("#%1%2%3")
      .arg(rgb[0], 2, 16, QChar('0'))
      .arg(rgb[1], 2, 16, QChar('0'))
      .arg(rgb[2], 2, 16, QChar('0'))
      .toUpper();
}

// The profile must be a JSON object, and the three entries must be numbers, because get<int>
// throws on other types. A list of another length gives red.
ColorTriple profile_color(const PaletteProfile& profile) {
  const Json color = profile.value("color", Json::array());
  if (!color.is_array() || color.size() != 3) return {255, 0, 0};
  return {color[0].get<int>(), color[1].get<int>(), color[2].get<int>()};
}

void select_data(QComboBox* combo, const std::string& key) {
  // findData returns -1 for a key the list lacks; the max turns that into row 0, so a filled list
  // does not end up without a selection.
  combo->setCurrentIndex(std::max(0, combo->findData(QString::fromStdString(key))));
}

}  // namespace

// Decides where an edit is stored: in the four window groups while control-all is on, otherwise in
// the active group alone. The handlers below write the groups' modes and choices through this
// list.
std::vector<std::string> MainWindow::_target_groups() const {
  if (btn_control_all && btn_control_all->isChecked())
    return {WINDOW_GROUP_KEYS[0].data(), WINDOW_GROUP_KEYS[1].data(), WINDOW_GROUP_KEYS[2].data(),
            WINDOW_GROUP_KEYS[3].data()};
  return {_active_device_group};
}

// Under control-all the main mode is shown, whatever the single groups hold. A group without an
// entry counts as screen, and the lookup does not add one.
std::string MainWindow::_shown_mode() const {
  if (btn_control_all && btn_control_all->isChecked()) return _main_mode;
  const auto found = _group_modes.find(_active_device_group);
  return found == _group_modes.end() ? "screen" : found->second;
}

// For now: shows the colour on the palette page and sends it to the target groups as their solid colour.
void MainWindow::_solid_color_changed(ColorTriple rgb, bool log, std::optional<std::vector<std::string>> target_groups,
                                      bool sync_controller) {
  // Kept even when nothing is sent to the controller, because _palette_profile_from_ui reads the
  // solid colour from here.
  _solid_color = rgb;
  if (sync_controller) {
    const std::vector<double> color{double(rgb[0]), double(rgb[1]), double(rgb[2])};
    // Without a list of groups only the active one gets the colour; control-all is not looked at
    // here, so a caller that wants all targets has to pass them.
    for (const std::string& group : target_groups.value_or(std::vector<std::string>{_active_device_group}))
      controller->set_group_solid_color(group, color);
  }
  if (palette_widget) {
    // Blocked so that showing the colour is not reported back as a pick by the user.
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

// For now: loads the active group's mode and choices into the pages and applies the mode.
void MainWindow::_sync_mode_ui_from_group(bool log) {
  const std::string mode = _shown_mode();
  for (QAbstractButton* button : mode_group->buttons()) {
    const QSignalBlocker blocked(button);
    button->setChecked(button->property("mode_key").toString().toStdString() == mode);
  }
  // The choices shown are the active group's even under control-all; only the mode comes from
  // _main_mode then.
  _set_music_ui_by_key(_group_music_presets[_active_device_group]);
  _sync_music_effect_controls();
  const PaletteProfile& palette = _group_palette_profiles[_active_device_group];
  _set_palette_tab_ui(palette.value("tab", "color"));
  _set_palette_card_color_ui(profile_color(palette));
  _set_palette_combo_ui(palette.value("combo", ""));
  _set_scene_ui_by_profile(_group_scene_profiles[_active_device_group]);
  mode_stack->setCurrentIndex(mode_page_index(mode));
  _sync_music_preview_audio_state();
  _update_music_preview();
  _apply_active_mode();
  if (log) _log(QString::fromStdString("Active mode synced: " + mode));
}

// For now: sends each target group's UI mode with a plain engine mode; screen mode starts the output outside construction.
void MainWindow::_apply_active_mode() {
  const std::string mode = _shown_mode();
  // Outside control-all this makes the active group's mode the main mode, which is the one
  // _shown_mode returns under control-all.
  _main_mode = mode;
  bool screen_target = false;
  for (const std::string& group : _target_groups()) {
    const std::string group_mode = _group_modes[group];
    // The engine mode alone cannot tell the UI modes apart: a music group is sent as wave, and so
    // is a scene group whose profile says wave. The UI mode therefore goes along as
    // transport_ui_mode, "music" for the first and "scene" for the second.
    std::string engine = "screen";
    if (group_mode == "music") engine = "wave";
    else if (group_mode == "palette") engine = "solid";
    else if (group_mode == "scene") engine = _group_scene_profiles[group].value("mode", "wave");
    controller->set_group_profile(group, {.mode = engine, .mode_params = Json{{"transport_ui_mode", group_mode}}});
    screen_target = screen_target || group_mode == "screen";
  }
  // One target group in screen mode is enough to start the output, provided the power button is
  // off. The start comes after the loop, so each target has its profile by then.
  if (_initializing || !screen_target || power_btn->isChecked()) return;
  {
    // Keeps the button's toggled signal from firing; the start is made directly below.
    const QSignalBlocker blocked(power_btn);
    power_btn->setChecked(true);
  }
  controller->start();
  _log("Screen mode auto started");
}

void MainWindow::_main_mode_toggled(QAbstractButton* button, bool checked) {
  // Switching modes toggles two buttons, the old one off and the new one on. Only the one going on
  // is handled, so a switch is applied and saved once.
  if (!checked) return;
  const std::string mode = button->property("mode_key").toString().toStdString();
  _main_mode = mode;
  // Has to come before _apply_active_mode, which reads each group's mode back from _group_modes.
  for (const std::string& group : _target_groups()) _group_modes[group] = mode;
  mode_stack->setCurrentIndex(mode_page_index(mode));
  _sync_music_preview_audio_state();
  _update_music_preview();
  _apply_active_mode();
  // While the window is being built the mode is applied, but neither saved nor logged.
  if (_initializing) return;
  _save_user_settings();
  if (btn_control_all->isChecked()) _log(QString::fromStdString("Main mode (all): " + mode));
  else _log(QString::fromStdString("Main mode (" + _active_device_group + "): " + mode));
}

// For now: stores the preset for the target groups; the preset's effect parameters are not sent yet.
void MainWindow::_music_preset_changed(int row) {
  const std::vector<MusicPreset>& presets = MUSIC_PRESETS();
  if (row < 0 || row >= static_cast<int>(presets.size())) return;
  // Groups keep the preset's key and not its row, so the choice does not depend on the order of
  // the table.
  for (const std::string& group : _target_groups()) _group_music_presets[group] = presets[static_cast<size_t>(row)].key;
  _update_music_preview();
  if (_initializing) return;
  _save_user_settings();
  _log("Music preset: " + _music_preset_display_name(presets[static_cast<size_t>(row)], _resolved_language()));
}

void MainWindow::_music_effect_changed(int) {
  // _sync_music_effect_controls moves the sliders one after another. Without this test the first
  // move would store its new value together with the old positions of the other two.
  if (_music_effect_ui_syncing) return;
  const auto level = [this](const char* key) {
    // The sliders count in hundredths: position 65 gives 0.65.
    return music_effect_sliders.at(key)->value() / 100.0;
  };
  _music_effect_settings = {.music_intensity = level("music_intensity"),
                            .music_contrast = level("music_contrast"),
                            .music_decay = level("music_decay")};
  _update_music_effect_labels();
}

// Saving is kept apart from _music_effect_changed, which updates only the values and labels, so
// that handler can run for each slider step without writing the settings.
void MainWindow::_music_effect_commit() {
  if (!_initializing) _save_user_settings();
}

// For now: loads the chosen group's default scene into the lists.
void MainWindow::_scene_group_changed(int) {
  _scene_group = scene_group_combo->currentData().toString().toStdString();
  if (_scene_ui_syncing) return;
  // The shown scene is the base, so a group without a row in the default table changes only the
  // group member and keeps the other five choices.
  SceneProfile profile = _scene_profile_from_ui();
  for (const SceneGroupDefault& defaults : SCENE_GROUP_DEFAULT_PROFILE)
    if (defaults.group == _scene_group)
      profile = overlay_profile(profile, Json{{"group", defaults.group}, {"mode", defaults.mode},
                                              {"style", defaults.style}, {"palette", defaults.palette},
                                              {"speed", defaults.speed}, {"intensity", defaults.intensity}});
  // This call stores nothing, since it blocks the lists and sets the syncing flag. The direct call
  // after it stores, applies and saves the complete scene once instead of once per list.
  _set_scene_ui_by_profile(profile);
  _scene_combo_changed(0);
  _log(_active_text().text("log_scene_group", "Scene group") + ": " +
       _scene_group_display_name(_scene_group, _resolved_language()));
}

void MainWindow::_scene_mode_changed(int) {
  const QString mode = scene_mode_combo->currentData().toString();
  // The current style is read before the rebuild clears its list. It stays selected if the new
  // mode offers it too; otherwise the first style is taken.
  _rebuild_scene_style_combo(mode.isEmpty() ? "wave" : mode.toStdString(),
                             scene_style_combo->currentData().toString().toStdString());
  _scene_combo_changed(0);
}

// For now: stores the shown scene for the target groups and refreshes the preview.
void MainWindow::_scene_combo_changed(int) {
  if (_scene_ui_syncing) return;
  const SceneProfile profile = _scene_profile_from_ui();
  // Has to come before _apply_active_mode, which takes a scene group's engine mode from its stored
  // profile.
  for (const std::string& group : _target_groups()) _group_scene_profiles[group] = profile;
  _apply_active_mode();
  _update_scene_preview();
  if (_initializing) return;
  _save_user_settings();
  _log(_active_text().text("log_scene_combo", "Scene combo") + ": " + scene_mode_combo->currentText() + " / " +
       scene_style_combo->currentText() + " / " + scene_palette_combo->currentText());
}

void MainWindow::_palette_color_changed(ColorTriple rgb) {
  if (_palette_ui_syncing) return;
  // The tab goes first because _palette_profile_from_ui decides by the checked tab button which
  // colour is stored.
  _set_palette_tab_ui("color");
  // With sync_controller false only the page changes here; _palette_apply_to_targets then sends
  // the colour once, to all target groups. This call also fills color_value, whose text the log
  // message uses.
  _solid_color_changed(rgb, false, std::nullopt, false);
  _palette_apply_to_targets("Palette color: " + color_value->text());
}

void MainWindow::_palette_card_selected(ColorTriple rgb) {
  // The card colour must be set before the choice is applied, because under the card tab the
  // profile stores _palette_card_color and not the solid colour.
  _set_palette_card_color_ui(rgb);
  _set_palette_tab_ui("card");
  _solid_color_changed(rgb, false, std::nullopt, false);
  _palette_apply_to_targets("Palette card: " + hex_color(rgb));
}

void MainWindow::_palette_combo_selected(const std::string& combo_key) {
  _set_palette_combo_ui(combo_key);
  _set_palette_tab_ui("combo");
  const PaletteCombination& row = _palette_combo_by_key(combo_key);
  // The first colour stands for the combination wherever a single solid colour is needed, so a
  // combination must have at least one.
  const Rgb first = row.colors.front();
  _solid_color_changed({first.r, first.g, first.b}, false, std::nullopt, false);
  _palette_apply_to_targets("Palette combo: " + _palette_combo_display_name(row, _resolved_language()));
}

void MainWindow::_palette_tab_changed(int index) {
  const bool known = index >= 0 && index < static_cast<int>(PALETTE_TAB_ORDER.size());
  _set_palette_tab_ui(known ? std::string(PALETTE_TAB_ORDER[static_cast<size_t>(index)]) : "color");
  // No message is passed, so a change of tab is stored and saved but not logged.
  _palette_apply_to_targets();
}

// For now: stores the page's palette choice for the target groups, sends the solid colour, saves and logs.
void MainWindow::_palette_apply_to_targets(const std::optional<QString>& log_msg) {
  const PaletteProfile profile = _palette_profile_from_ui();
  const std::vector<std::string> targets = _target_groups();
  for (const std::string& group : targets) _group_palette_profiles[group] = profile;
  // Passing the targets on matters under control-all: with no list the colour would reach only the
  // active group.
  _solid_color_changed(_solid_color, false, targets, true);
  _update_palette_preview();
  if (_initializing) return;
  _save_user_settings();
  if (log_msg) _log(*log_msg);
}

void MainWindow::_set_palette_tab_ui(const std::string& tab_key) {
  const auto found = std::find(PALETTE_TAB_ORDER.begin(), PALETTE_TAB_ORDER.end(), tab_key);
  // An unknown key becomes "color" before the index is looked up, so the stack, the tab buttons
  // and the visibility below agree on one tab.
  const std::string tab = found == PALETTE_TAB_ORDER.end() ? "color" : tab_key;
  const int index = static_cast<int>(std::find(PALETTE_TAB_ORDER.begin(), PALETTE_TAB_ORDER.end(), tab) -
                                     PALETTE_TAB_ORDER.begin());
  if (palette_tab_stack) {
    const QSignalBlocker blocked(palette_tab_stack);
    palette_tab_stack->setCurrentIndex(index);
    palette_tab_stack->setFixedHeight(_palette_stack_fixed_h);
  }
  for (auto& [key, button] : palette_tab_buttons) {
    const QSignalBlocker blocked(button);
    button->setChecked(key == tab);
  }
  // The hex value and the preview describe one solid colour, so both are hidden for a combination.
  if (color_value) color_value->setVisible(tab != "combo");
  if (color_preview) color_preview->setVisible(tab != "combo");
}

void MainWindow::_set_palette_card_color_ui(ColorTriple rgb) {
  _palette_card_color = rgb;
  for (PaletteSwatchButton* swatch : palette_card_buttons) {
    const QSignalBlocker blocked(swatch);
    // A swatch is matched by its first colour alone, and all three channels have to be equal.
    swatch->setChecked(swatch->colors().front() == _palette_card_color);
  }
}

void MainWindow::_set_palette_combo_ui(const std::string& combo_key) {
  // The key is taken from the row that was found, not from the argument, so the stored key belongs
  // to a table row. An empty table gives "none" without a lookup.
  _palette_combo_key = PALETTE_COMBINATIONS().empty() ? "none" : _palette_combo_by_key(combo_key).key;
  for (auto& [key, button] : palette_combo_buttons) {
    const QSignalBlocker blocked(button);
    button->setChecked(key == _palette_combo_key);
  }
}

PaletteProfile MainWindow::_palette_profile_from_ui() const {
  std::string tab = "color";
  for (const auto& [key, button] : palette_tab_buttons)
    if (button->isChecked()) tab = key;
  // Only the card tab has a colour of its own. The other tabs store the solid colour, which
  // picking a combination sets to its first colour.
  const ColorTriple color = tab == "card" ? _palette_card_color : _solid_color;
  return {{"tab", tab}, {"color", {color[0], color[1], color[2]}}, {"combo", _palette_combo_key}};
}

void MainWindow::_set_music_ui_by_key(const std::string& preset_key) {
  // The choice falls back in steps: the given key, then "rock", then the first button. With no
  // buttons at all nothing happens.
  QPushButton* const* found = music_button_map.find(preset_key);
  if (!found) found = music_button_map.find("rock");
  QPushButton* picked = found ? *found : (music_buttons.empty() ? nullptr : music_buttons.front());
  if (!picked) return;
  // All buttons are blocked, not just the picked one, because checking one can uncheck another,
  // which would send a signal too.
  for (QPushButton* button : music_buttons) button->blockSignals(true);
  picked->setChecked(true);
  for (QPushButton* button : music_buttons) button->blockSignals(false);
}

void MainWindow::_sync_music_effect_controls() {
  if (music_effect_sliders.empty()) return;
  const MusicEffectSettings settings = _music_effect_params();
  _music_effect_ui_syncing = true;
  // Rounding comes before the cast because the cast cuts off the fraction: 0.29 * 100 is slightly
  // below 29 in floating point and would otherwise land on 28.
  music_effect_sliders.at("music_intensity")->setValue(static_cast<int>(std::nearbyint(settings.music_intensity * 100)));
  music_effect_sliders.at("music_contrast")->setValue(static_cast<int>(std::nearbyint(settings.music_contrast * 100)));
  music_effect_sliders.at("music_decay")->setValue(static_cast<int>(std::nearbyint(settings.music_decay * 100)));
  _music_effect_ui_syncing = false;
  // Called by hand, because the handler that normally updates the labels returned early while the
  // flag was set.
  _update_music_effect_labels();
}

MusicEffectSettings MainWindow::_music_effect_params() const {
  // The sliders and the labels both read the settings through this coercion, so they show the same
  // values.
  return _coerce_music_effect_settings(Json{{"music_intensity", _music_effect_settings.music_intensity},
                                            {"music_contrast", _music_effect_settings.music_contrast},
                                            {"music_decay", _music_effect_settings.music_decay}});
}

void MainWindow::_update_music_effect_labels() {
  if (music_effect_labels.empty()) return;
  const MusicEffectSettings settings = _music_effect_params();
  const std::map<std::string, double> values = {{"music_intensity", settings.music_intensity},
                                                {"music_contrast", settings.music_contrast},
                                                {"music_decay", settings.music_decay}};
  const TextTable& t = _active_text();
  for (auto& [key, label] : music_effect_labels) {
    const std::string text_key = label->property("text_key").toString().toStdString();
    const auto value = values.find(key);
    // Two decimals match the sliders' steps of a hundredth: position 5 reads 0.05. A label whose
    // key is not one of the three settings gets no number.
    const QString formatted = value == values.end() ? QString() : QString::number(value->second, 'f', 2);
    label->setText(t.text(text_key, QString::fromStdString(text_key)) + " " + formatted);
  }
  for (auto& [key, label] : music_effect_value_labels) {
    const auto value = values.find(key);
    label->setText(value == values.end() ? QString() : QString::number(value->second, 'f', 2));
  }
}

void MainWindow::_rebuild_scene_style_combo(const std::string& mode_key, const std::string& preferred_style) {
  // A pointer is used because it may have to be turned to the wave styles when the given mode has
  // none.
  const std::vector<SceneOption>* styles = &SCENE_STYLE_OPTIONS(mode_key);
  if (styles->empty()) styles = &SCENE_STYLE_OPTIONS("wave");
  const std::string lang = _resolved_language();
  // Held for the whole rebuild, since clearing and filling the list also change its current index
  // and would each send a signal.
  const QSignalBlocker blocked(scene_style_combo);
  scene_style_combo->clear();
  for (const SceneOption& option : *styles)
    scene_style_combo->addItem(_scene_i18n(SCENE_STYLE_TEXT(), option.key, option.name, lang),
                               QString::fromStdString(option.key));
  // An empty wish takes the first style. A style this mode lacks ends up there as well, through
  // the fallback in select_data.
  const std::string wanted = preferred_style.empty() && !styles->empty() ? styles->front().key : preferred_style;
  select_data(scene_style_combo, wanted);
}

void MainWindow::_set_scene_ui_by_profile(const SceneProfile& profile) {
  // The defaults fill in members the profile lacks, so an incomplete profile can still set the
  // lists.
  const SceneProfile shown = overlay_profile(_default_scene_profile, profile);
  const auto key = [&shown](const char* name) { return shown.contains(name) ? text_of(shown[name]) : std::string(); };
  _scene_ui_syncing = true;
  {
    const QSignalBlocker group_blocked(scene_group_combo), mode_blocked(scene_mode_combo);
    const QSignalBlocker palette_blocked(scene_palette_combo), speed_blocked(scene_speed_combo);
    const QSignalBlocker intensity_blocked(scene_intensity_combo);
    select_data(scene_group_combo, key("group"));
    select_data(scene_mode_combo, key("mode"));
    // The mode is read back from its list and not from the profile: an unknown mode has just
    // become the first row, and the styles have to belong to the mode actually shown. The style
    // list is not blocked above because the rebuild does that itself.
    _rebuild_scene_style_combo(scene_mode_combo->currentData().toString().toStdString(), key("style"));
    select_data(scene_palette_combo, key("palette"));
    select_data(scene_speed_combo, key("speed"));
    select_data(scene_intensity_combo, key("intensity"));
  }
  _scene_ui_syncing = false;
  // The preview is drawn from what the lists now hold, so it shows the fallbacks too and not the
  // profile as given.
  _update_scene_preview(_scene_profile_from_ui());
}

SceneProfile MainWindow::_scene_profile_from_ui() const {
  // Reads the keys held as item data, not the captions, so the profile does not depend on the
  // window's language. A list without a selection gives an empty text.
  const auto data = [](const QComboBox* combo) { return combo->currentData().toString().toStdString(); };
  return {{"group", data(scene_group_combo)},     {"mode", data(scene_mode_combo)},
          {"style", data(scene_style_combo)},     {"palette", data(scene_palette_combo)},
          {"speed", data(scene_speed_combo)},     {"intensity", data(scene_intensity_combo)}};
}

}  // namespace brilvane
