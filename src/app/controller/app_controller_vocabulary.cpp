// AppController's shared vocabulary: group keys, engine modes and output rates. It needs no
// controller object, so the window and the settings readers use it too.
#include "app/controller/app_controller.h"

#include <cmath>

namespace brilvane {

std::string AppController::_normalize_group_key(std::string_view group_key) {
  for (const char* key : GROUP_KEYS) {
    if (group_key == key) return key;
  }
  return "monitor_strip";
}

std::string AppController::_normalize_engine_mode(std::string_view mode) {
  static constexpr std::array<std::string_view, 6> ENGINE_MODES = {"solid", "breathing", "rainbow",
                                                                   "wave",  "meteor",    "screen"};
  for (std::string_view known : ENGINE_MODES) {
    if (mode == known) return std::string(known);
  }
  return "rainbow";
}

int AppController::_coerce_output_fps(const Json& value) {
  const std::optional<double> number = to_double(value);
  if (!number || !std::isfinite(*number)) return OUTPUT_FPS_CHOICES[0];
  const double whole = std::trunc(*number);
  for (int choice : OUTPUT_FPS_CHOICES) {
    if (whole == static_cast<double>(choice)) return choice;
  }
  return OUTPUT_FPS_CHOICES[0];
}

}  // namespace brilvane
