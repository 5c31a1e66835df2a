#pragma once
// When the window's own preview analyser should capture, and whether the controller's microphone
// may be offered as the audio source. Pure; any thread.
#include "utils/json_convert.h"

namespace brilvane {

// The preview analyser captures only for the PC source, on the music page, for a preset that needs
// audio, while the window is visible and not minimised, and while the output is off (the output's
// own analyser serves the preview then).
struct PreviewAudioConditions {
  bool source_is_pc = false;
  bool music_page_shown = false;
  bool needs_audio = false;
  bool window_visible = false;
  bool window_minimised = false;
  bool output_running = false;
};

constexpr bool wants_preview_audio(const PreviewAudioConditions& c) {
  return c.source_is_pc && c.music_page_shown && c.needs_audio && c.window_visible && !c.window_minimised &&
         !c.output_running;
}

// From the controller's stored information (no device traffic): the microphone is withdrawn only
// while a connected controller has reported that it has none. Missing members count as unknown.
bool controller_mic_selectable(const Json& ambient_controller_info);

}  // namespace brilvane
