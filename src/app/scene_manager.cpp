// Minimal stand-in; replaced by the real module.
#include "app/scene_manager.h"

#include <stdexcept>

#include "utils/json_convert.h"

namespace brilvane {

// A value outside the range is stored as the nearer limit: 5.0 becomes 3.0.
void SceneManager::set_speed(double value) { speed = clamp_value(value, 0.1, 3.0); }
void SceneManager::set_brightness(double value) { brightness = clamp_value(value, 0.01, 1.0); }

void SceneManager::set_solid_color(std::span<const double> rgb) {
  // Checked before the assignment, so a wrong count leaves the colour unchanged.
  if (rgb.size() != 3) throw std::invalid_argument("solid colour needs three components");
  // Limited before the narrowing cast: 300 gives 255, where a bare cast could not hold it.
  const auto channel = [](double v) { return static_cast<uint8_t>(clamp_to_int(v, 0, 255)); };
  solid_color = Rgb{channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
}

}  // namespace brilvane
