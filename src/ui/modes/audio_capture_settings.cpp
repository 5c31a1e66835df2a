// The window's audio analysis settings: what the audio settings dialog accepted goes to both
// analysers (restarting those that capture), refreshes the music preview and is saved.
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_accept_audio_capture_settings(const Json& values) {
  _audio_capture_settings = AudioAnalyzer::_coerce_settings(values).to_json();
  _apply_audio_capture_settings(true);
  _music_wait_frames = 0;
  _update_music_preview();
  _save_user_settings();
}

void MainWindow::_apply_audio_capture_settings(bool restart) {
  controller->audio_analyzer->set_capture_settings(_audio_capture_settings);
  AudioAnalyzer& preview = _ensure_preview_audio_analyzer();
  preview.set_capture_settings(_audio_capture_settings);
  if (!restart) return;
  // The controller's analyser is shared with the output loop: check and reopen in one locked step.
  // A source that cannot be reopened keeps its own error, which the preview shows.
  controller->audio_analyzer->restart_if_active(true);
  preview.restart_if_active(true);
}

}  // namespace brilvane
