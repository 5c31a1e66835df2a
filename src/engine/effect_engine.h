#pragma once
// Minimal stand-in; replaced by the real module.
// Renders one group frame; the stand-in fills "solid" with its colour and leaves the rest black.
#include <string>

#include "models/frames.h"
#include "utils/json_convert.h"

namespace brilvane {

struct EffectRenderRequest {
  std::string mode;
  int total_leds = 0;
  const ScreenFrame* screen_data = nullptr;
  const BandSpectrum* audio_data = nullptr;
  Json mode_params = Json::object();
  double speed = 1.0;
  double brightness = 1.0;
  Rgb solid_color{255, 0, 0};
};

class EffectEngine {
 public:
  LedFrame render(const EffectRenderRequest& request) const;
};

}  // namespace brilvane
