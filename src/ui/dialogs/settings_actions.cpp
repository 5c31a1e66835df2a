// The settings dialogs, the install dialog and the settings save as the window calls them. The
// settings-dialog issue builds the dialogs and the whole save; the install-dialog issue the
// installation flow.
#include <QMessageBox>

#include "ui/window/main_window.h"

namespace brilvane {

// For now: hands the game frame-rate option and the output rate to the controller (no capture-rate step).
void MainWindow::_apply_runtime_tuning() {
  controller->set_game_fps_opt(_ui_game_fps_opt);
  controller->set_output_rate_hz(_ui_output_rate_hz);
}

// For now: notes in the debug console that the settings dialog is not available yet.
void MainWindow::_open_settings_dialog() {
  _append_debug_line("[settings] the settings dialog is not available in this version yet");
}

// For now: notes in the debug console that the audio settings dialog is not available yet.
void MainWindow::_open_audio_settings_dialog() {
  _append_debug_line("[settings] the audio settings dialog is not available in this version yet");
}

// For now: warns when the strip's controller is not connected; otherwise notes that the dialog is not available yet.
void MainWindow::_open_controller_install_dialog() {
  const TextTable& t = _active_text();
  if (!controller->get_ambient_controller_info().value("connected", false)) {
    QMessageBox::warning(this, t.text("install_settings_title", "Light Strip Installation"),
                         t.text("install_disconnected", "Monitor lightstrip controller is not connected."));
    return;
  }
  _append_debug_line("[install] the installation dialog is not available in this version yet");
}

// For now: writes the modes, the active group and the profiles into the document and saves it;
// a failed save is logged and the next save tries again.
void MainWindow::_save_user_settings() {
  Json& ui = _settings_data["ui"];
  if (!ui.is_object()) ui = Json::object();
  ui["main_mode"] = _main_mode;
  ui["active_device_group"] = _active_device_group;
  ui["music_source"] = _music_source;
  Json modes = Json::object(), presets = Json::object(), scenes = Json::object(), palettes = Json::object();
  for (const std::string_view group : WINDOW_GROUP_KEYS) {
    const std::string key(group);
    modes[key] = _group_modes[key];
    presets[key] = _group_music_presets[key];
    scenes[key] = _group_scene_profiles[key];
    palettes[key] = _group_palette_profiles[key];
  }
  ui["group_modes"] = modes;
  ui["music_presets"] = presets;
  ui["scene_profiles"] = scenes;
  ui["palette_profiles"] = palettes;
  try {
    controller->settings_manager->save(_settings_data);
  } catch (const std::exception& error) {
    _append_debug_line("[settings] save failed: " + QString::fromUtf8(error.what()) + " (tried again with the next save)");
  }
}

}  // namespace brilvane
