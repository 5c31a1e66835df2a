#pragma once
// The state of one device group: which engine mode renders it, how fast and bright, its solid
// colour and its mode parameters. Held by the controller as an immutable snapshot per group; a
// setter builds a new record and swaps it in, so the output loop always reads a whole one.
#include <string>

#include "models/frames.h"
#include "utils/json_convert.h"

namespace brilvane {

struct GroupState {
  std::string mode;
  double speed = 1.0;
  double brightness = 1.0;
  Rgb solid_color{255, 0, 0};
  // ModeParams: transport_ui_mode, audio_source, audio_reactive, music_mode_id, effect keys...
  // Stored unvalidated; each reader applies its own defaults and clamps.
  Json mode_params = Json::object();
};

// The triple of the controller's last set-mode report: controller mode, music source, music mode id.
struct AmbientModeSignature {
  int mode = 0;
  int music_source = 0;
  int music_mode_id = 0;
  friend bool operator==(const AmbientModeSignature&, const AmbientModeSignature&) = default;
};

}  // namespace brilvane
