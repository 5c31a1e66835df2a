// The window's texts: the active text table of its language setting and the language step that
// writes every caption, item text and tool tip (the step itself lives with the texts; the window
// hands it its widgets, its state and its own operations).
#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

#include "ui/text/text_catalog.h"
#include "ui/widgets/palette_swatch_button.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Rebuilds a window map as the map type the language step takes. A map of pointers to a derived
// button class does not convert to a map of base pointers as a whole, so each pointer is converted
// on its own. The buttons are not copied and keep their owner.
template <class Button>
ButtonsByKey buttons_by_key(const OrderedMap<Button*>& buttons) {
  ButtonsByKey out;
  for (const auto& [key, button] : buttons) out[key] = button;
  return out;
}

}  // namespace

// Looks the table up from `language` on every call, so a changed setting shows at the next call
// without any cache to refresh. The `brilvane::` prefix is required: inside the class the bare
// name finds this method, which hides the free function.
const TextTable& MainWindow::_active_text() const {
  return services_.locale ? brilvane::_active_text(language, services_.locale) : brilvane::_active_text(language);
}

// Uses the same locale choice as _active_text(), so a change to one belongs in the other too. An
// unset `locale` is not passed on.
std::string MainWindow::_resolved_language() const {
  return services_.locale ? _resolve_lang(language, services_.locale) : _resolve_lang(language);
}

// The button is dereferenced, so it must exist before the first call.
void MainWindow::_update_control_all_button_text() {
  brilvane::_update_control_all_button_text(*btn_control_all, _active_text());
}

LanguageWidgets MainWindow::_language_widgets() const {
  LanguageWidgets w;
  // This method is const, so `this` points to a const window and the cast gives the step one it
  // can change.
  w.window = const_cast<MainWindow*>(this);
  w.btn_settings = btn_settings;
  w.lbl_devices = lbl_devices;
  w.lbl_pc_devices = lbl_pc_devices;
  w.btn_scan_pc = btn_scan_pc;
  w.lbl_wireless_discovered = lbl_wireless_discovered;
  w.btn_scan_wireless_discovered = btn_scan_wireless_discovered;
  w.lbl_wireless_added = lbl_wireless_added;
  w.btn_control_all = btn_control_all;
  w.lbl_brightness = lbl_brightness;
  w.lbl_palette_hint = lbl_palette_hint;
  // An empty palette map leaves the field as LanguageWidgets initialises it, while the music map
  // below is assigned even when empty.
  if (!palette_tab_buttons.empty()) w.palette_tab_buttons = buttons_by_key(palette_tab_buttons);
  if (!palette_combo_buttons.empty()) w.palette_combo_buttons = buttons_by_key(palette_combo_buttons);
  w.lbl_display = lbl_display;
  w.lbl_sample_mode = lbl_sample_mode;
  w.lbl_capture_source = lbl_capture_source;
  w.lbl_audio_source = lbl_audio_source;
  w.lbl_audio_output = lbl_audio_output;
  w.btn_audio_settings = btn_audio_settings;
  w.lbl_music_presets = lbl_music_presets;
  w.music_button_map = buttons_by_key(music_button_map);
  w.sample_mode_combo = sample_mode_combo;
  w.capture_source_combo = capture_source_combo;
  w.audio_source_combo = audio_source_combo;
  w.music_preview_title = music_preview_title;
  w.btn_env_check = btn_env_check;
  w.btn_env_repair = btn_env_repair;
  w.btn_auto_diag = btn_auto_diag;
  w.btn_check_update = btn_check_update;
  w.btn_debug_toggle = btn_debug_toggle;
  w.rb_screen = rb_screen;
  w.rb_music = rb_music;
  w.rb_palette = rb_palette;
  w.rb_scene = rb_scene;
  w.lbl_scene_presets = lbl_scene_presets;
  w.lbl_scene_mode = lbl_scene_mode;
  w.lbl_scene_style = lbl_scene_style;
  w.lbl_scene_palette = lbl_scene_palette;
  w.lbl_scene_speed = lbl_scene_speed;
  w.lbl_scene_intensity = lbl_scene_intensity;
  w.scene_group_combo = scene_group_combo;
  w.scene_mode_combo = scene_mode_combo;
  w.scene_style_combo = scene_style_combo;
  w.scene_palette_combo = scene_palette_combo;
  w.scene_speed_combo = scene_speed_combo;
  w.scene_intensity_combo = scene_intensity_combo;
  return w;
}

void MainWindow::_apply_i18n() {
  // Designated initialisers must keep the order in which LanguageState declares its members, or
  // the code does not compile.
  const LanguageState state{.language = language,
                            .music_source = _music_source,
                            .initializing = _initializing,
                            .debug_panel_visible = _debug_panel_visible};
  // The widgets are gathered anew on each call, so the step gets the pointers the window holds at
  // that moment.
  if (services_.locale)
    brilvane::_apply_i18n(_language_widgets(), state, *this, services_.locale);
  else
    brilvane::_apply_i18n(_language_widgets(), state, *this);
}

}  // namespace brilvane
