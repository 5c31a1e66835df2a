#pragma once
// Minimal stand-in; replaced by the real module.
// The global effect defaults: mode, speed, brightness, solid colour.
#include <span>
#include <string>

#include "models/frames.h"

namespace brilvane {

class SceneManager {
 public:
  void set_mode(const std::string& mode) { current_mode = mode; }
  void set_speed(double speed);
  void set_brightness(double brightness);
  // Exactly three components; throws std::invalid_argument otherwise.
  void set_solid_color(std::span<const double> rgb);

  std::string current_mode = "rainbow";
  double speed = 1.0;
  double brightness = 1.0;
  Rgb solid_color{255, 0, 0};
};

}  // namespace brilvane
