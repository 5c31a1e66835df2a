// The window's audio analysis settings: what the audio settings dialog accepted goes to both
// analysers (the output's reopens on the sound worker when it records), refreshes the music
// preview and is saved.
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_accept_audio_capture_settings(const Json& values) {
  _audio_capture_settings = AudioAnalyzer::_coerce_settings(values).to_json();
  _apply_audio_capture_settings();
  _music_wait_frames = 0;
  _update_music_preview();
  _save_user_settings();
}

void MainWindow::_apply_audio_capture_settings() {
  _ensure_preview_audio_analyzer().set_capture_settings(_audio_capture_settings);
  // The controller's analyser is shared with the output loop and its reopen waits for a stream
  // open: on the sound worker, the settings and then a check and reopen in one locked step. A
  // source that cannot be reopened keeps its own error, which the preview shows. The preview
  // analyser never records, so it has nothing to reopen.
  AudioAnalyzer* output = controller->audio_analyzer.get();
  _post_sound_work("_apply_audio_capture_settings",
                   [output, settings = _audio_capture_settings]() -> SerialWorker::ResultStep {
                     output->set_capture_settings(settings);
                     output->restart_if_active(true);
                     return {};
                   });
}

}  // namespace brilvane
