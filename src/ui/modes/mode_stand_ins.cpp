// For now: what the previews need of the mode selection until its group application lands.
#include "ui/window/main_window.h"

namespace brilvane {

const MusicPreset& MainWindow::_music_preset_for_group(const std::string& group_key) const {
  const auto found = _group_music_presets.find(group_key);
  for (const MusicPreset& preset : MUSIC_PRESETS())
    if (found != _group_music_presets.end() && preset.key == found->second) return preset;
  return MUSIC_PRESETS().front();
}

void MainWindow::_apply_group_mode_to_controller(const std::string& group_key) {
  Json params = _music_preset_for_group(group_key).params;
  params["transport_ui_mode"] = "music";
  params["audio_source"] = _music_source == "pc" ? "pc" : "controller_mic";
  controller->set_group_profile(group_key, {.mode = "wave", .mode_params = params});
}

}  // namespace brilvane
