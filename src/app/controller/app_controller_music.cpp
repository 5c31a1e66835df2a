// AppController: the music visualiser's wiring — its hooks into the audio analyser, the
// installation's layout and the trace, the microphone test and the preview for the window.
#include "app/controller/app_controller.h"

namespace brilvane {

MusicVisualizerHooks AppController::music_visualizer_hooks() {
  return MusicVisualizerHooks{
      .capture_settings = [this] { return audio_analyzer->get_capture_settings(); },
      .map_levels_for_layout = [this](std::span<const uint8_t> levels) {
        return _ambient_layout.map_ambient_buffer_for_current_layout(levels);
      },
      .trace = [this](const std::string& note) { _trace("music_param", {{"note", note}}); },
  };
}

bool AppController::_ambient_music_uses_controller_mic(std::string_view group_key) const {
  return MusicVisualizer::_ambient_music_uses_controller_mic(*group_state(group_key));
}

std::optional<LedFrame> AppController::get_latest_music_preview_frame(double max_age_s) const {
  return _music_visualizer->get_latest_music_preview_frame(max_age_s);
}

}  // namespace brilvane
