// The window's own audio analyser, which feeds the music preview while the output is off: made
// on first demand, then started and stopped as the window, the page and the output change.
#include <QFrame>
#include <QLabel>
#include <QStackedWidget>

#include "ui/modes/preview_audio_rules.h"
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
  AudioAnalyzer& analyzer = _ensure_preview_audio_analyzer();
  const bool stream_active = analyzer.is_active();
  _music_preview_audio_active = stream_active;
  const bool wanted = wants_preview_audio({.source_is_pc = _music_source == "pc",
                                           .music_page_shown = mode_stack->currentIndex() == 1,
                                           .needs_audio = _music_preset_for_group(_active_device_group).mode == "wave",
                                           .window_visible = isVisible(),
                                           .window_minimised = isMinimized(),
                                           .output_running = controller->running});
  if (wanted) {
    if (stream_active) return;
    try {
      analyzer.set_source("pc");
      analyzer.start(true);
      _music_preview_audio_active = analyzer.is_active();
    } catch (...) {
      _music_preview_audio_active = false;
    }
    return;
  }
  if (stream_active) {
    try {
      analyzer.stop();
    } catch (...) {
      // The stream is gone either way; the flag below says so.
    }
    _music_preview_audio_active = false;
  }
  _music_wait_frames = 0;
}

}  // namespace brilvane
