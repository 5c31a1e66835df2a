// AppController: the music visualiser's shared parts used by the output core — the microphone
// test and the preview frame. The 38-pixel music render comes with the music visualiser work.
#include "app/app_controller.h"
#include "transport/protocol.h"

namespace brilvane {

bool AppController::_ambient_music_uses_controller_mic(std::string_view group_key) const {
  const auto state = group_state(group_key);
  std::string source = "pc";
  if (state && state->mode_params.is_object()) {
    const auto found = state->mode_params.find("audio_source");
    if (found != state->mode_params.end() && truth_value(*found)) source = text_of(*found);
  }
  const std::string normalized = lower(trim(source));
  return normalized == "controller_mic" || normalized == "mcu" || normalized == "controller" || normalized == "mic";
}

void AppController::_store_latest_music_preview_frame(const LedFrame& frame) {
  LedFrame fitted = AmbientLayoutFit::_fit_frame(frame, static_cast<int>(AMBIENT_TOTAL_PIXELS));
  const double now = clock_->now();
  std::lock_guard lock(_music_preview_lock);
  _latest_music_preview_frame = std::move(fitted);
  _latest_music_preview_ts = now;
}

std::pair<LedFrame, double> AppController::get_latest_music_preview_frame() const {
  std::lock_guard lock(_music_preview_lock);
  return {_latest_music_preview_frame, _latest_music_preview_ts};
}

}  // namespace brilvane
