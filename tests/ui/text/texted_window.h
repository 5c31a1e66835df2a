/*
 * Gives a test a full set of real Qt widgets, filled with stand-alone items, together with a host
 * that the code under test can call back. The constructor fills the combos and button maps, and a
 * test may then alter them before calling widgets(), which gathers plain pointers to them for the
 * language step. While the step runs, it changes the widgets through those pointers and calls the
 * overrides, which write tags into one shared call log. The object must therefore outlive the
 * LanguageWidgets taken from it.
 */
#pragma once
// The widgets of the window that the language step touches, built the way the pages build them,
// and a language host that records the window operations the step calls. Tests of the language
// step and of the language self-check apply real texts to it (with an application object).
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/scene_tables.h"
#include "ui/text/window_texts.h"

namespace brilvane::test {

// Widgets are plain members or held by unique_ptr and have no parent, so this object alone owns
// them. No window is shown, and tests read texts, tips and indexes straight from the members.
struct TextedWindow : LanguageHost {
  QWidget window;
  QPushButton settings, scan_pc, scan_wireless, control_all, audio_settings, env_check, env_repair, auto_diag,
      check_update, debug_toggle, rb_screen, rb_music, rb_palette, rb_scene;
  QLabel devices, pc_devices, wireless_discovered, wireless_added, brightness, palette_hint, display, sample_mode,
      capture_source, audio_source, audio_output, music_presets, music_preview_title, scene_presets, scene_mode,
      scene_style, scene_palette, scene_speed, scene_intensity;
  QComboBox sample_mode_combo, capture_source_combo, audio_source_combo, scene_group_combo, scene_mode_combo,
      scene_style_combo, scene_palette_combo, scene_speed_combo, scene_intensity_combo;
  std::map<std::string, std::unique_ptr<QPushButton>> tabs, combos, presets;
  std::vector<std::string> calls;
  std::string rebuilt_mode, rebuilt_style;

  TextedWindow() {
    // Qt ignores setChecked on a button that is not checkable, so without this the "cancel"
    // caption could not be tested.
    control_all.setCheckable(true);
    sample_mode_combo.addItem("full", "full");
    // The order fixes the indexes the tests select by: "auto" is 0 and "gdi" is 3. The key serves
    // as both text and data, so a caption that was not applied shows up as the bare key.
    for (const char* source : {"auto", "dxgi", "wgc", "gdi"}) capture_source_combo.addItem(source, source);
    for (const char* source : {"mic", "pc"}) audio_source_combo.addItem(source, source);
    for (const auto group : SCENE_GROUP_KEYS) scene_group_combo.addItem(qtext(group), qtext(group));
    fill(scene_mode_combo, SCENE_MODE_OPTIONS());
    fill(scene_palette_combo, SCENE_PALETTE_OPTIONS());
    fill(scene_speed_combo, SCENE_SPEED_OPTIONS());
    fill(scene_intensity_combo, SCENE_INTENSITY_OPTIONS());
    // The styles are those of "wave" whatever the mode combo holds; the host below only records a
    // rebuild and leaves these items as they are.
    fill(scene_style_combo, SCENE_STYLE_OPTIONS("wave"));
    for (const char* tab : {"color", "card", "combo"}) tabs[tab] = std::make_unique<QPushButton>();
    for (const auto& combo : PALETTE_COMBINATIONS()) combos[combo.key] = std::make_unique<QPushButton>();
    for (const auto& preset : MUSIC_PRESETS()) presets[preset.key] = std::make_unique<QPushButton>();
  }

  // Adds options in table order, with the name as visible text and the key as item data. The key
  // stays the identity of an item when its text is changed to another language.
  static void fill(QComboBox& combo, const std::vector<SceneOption>& options) {
    for (const auto& option : options) combo.addItem(option.name, QString::fromStdString(option.key));
  }
  // Copies out raw pointers while the map keeps ownership. The result is a snapshot: an entry
  // erased from the map before the call is absent, and one erased afterwards leaves a dangling
  // pointer.
  static ButtonsByKey buttons(const std::map<std::string, std::unique_ptr<QPushButton>>& map) {
    ButtonsByKey out;
    for (const auto& [key, button] : map) out[key] = button.get();
    return out;
  }

  LanguageWidgets widgets() {
    // The initialiser is positional, so its order must match the fields of LanguageWidgets. Two
    // neighbouring labels swapped here would still compile and send texts to the wrong widget.
    return {&window, &settings, &devices, &pc_devices, &scan_pc, &wireless_discovered, &scan_wireless,
            &wireless_added, &control_all, &brightness, &palette_hint, buttons(tabs), buttons(combos), &display,
            &sample_mode, &capture_source, &audio_source, &audio_output, &audio_settings, &music_presets,
            buttons(presets), &sample_mode_combo, &capture_source_combo, &audio_source_combo, &music_preview_title,
            &env_check, &env_repair, &auto_diag, &check_update, &debug_toggle, &rb_screen, &rb_music, &rb_palette,
            &rb_scene, &scene_presets, &scene_mode, &scene_style, &scene_palette, &scene_speed, &scene_intensity,
            &scene_group_combo, &scene_mode_combo, &scene_style_combo, &scene_palette_combo, &scene_speed_combo,
            &scene_intensity_combo};
  }

  // Each override appends its own tag, so the order of the vector is the order of the calls. The
  // log is not cleared between two applications to the same window.
  void _update_brand_logo() override { calls.push_back("logo"); }
  void _update_music_effect_labels() override { calls.push_back("effect_labels"); }
  void _sync_audio_source_capabilities() override { calls.push_back("audio_caps"); }
  void _set_audio_output_placeholder() override { calls.push_back("output_placeholder"); }
  void _refresh_audio_output_options() override { calls.push_back("output_refresh"); }
  // Keeps the arguments of the latest call only; the tag in the log shows how often it ran.
  void _rebuild_scene_style_combo(const std::string& mode, const std::string& style) override {
    calls.push_back("styles");
    rebuilt_mode = mode;
    rebuilt_style = style;
  }
  void _refresh_virtual_device_names() override { calls.push_back("device_names"); }
  void _update_palette_preview() override { calls.push_back("palette_preview"); }
  void _update_scene_preview() override { calls.push_back("scene_preview"); }
  void _update_music_preview() override { calls.push_back("music_preview"); }
  void _update_device_cards() override { calls.push_back("cards"); }
};

}  // namespace brilvane::test
