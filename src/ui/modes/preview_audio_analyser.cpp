// The window's own audio analyser, made on first demand: it lists what the PC can record. It never
// records: while the output runs, the output's analyser feeds the music preview, and while it is
// off the preview strip is black, so nothing recorded then could be shown.
#include <QFrame>

#include "ui/window/main_window.h"

namespace brilvane {

AudioAnalyzer& MainWindow::_ensure_preview_audio_analyzer() {
  if (_preview_audio_analyzer) return *_preview_audio_analyzer;
  std::unique_ptr<AudioAnalyzer> analyzer =
      services_.make_preview_analyzer ? services_.make_preview_analyzer() : std::make_unique<AudioAnalyzer>();
  analyzer->set_source(_music_source == "pc" ? "pc" : "mic");
  analyzer->set_pc_output_device(_pc_output_device_idx);
  analyzer->set_capture_settings(_audio_capture_settings);
  _preview_audio_analyzer = std::move(analyzer);
  return *_preview_audio_analyzer;
}

void MainWindow::_sync_music_preview_audio_state() {
  if (!music_preview_title) return;
  if (music_preview_card) music_preview_card->setVisible(_music_source == "pc");
  _ensure_preview_audio_analyzer();
  _music_wait_frames = 0;
}

}  // namespace brilvane
