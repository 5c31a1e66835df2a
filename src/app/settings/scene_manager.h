#pragma once
// The system-wide effect defaults every device group starts from: an engine mode, a speed, a
// brightness and a solid colour, each kept in its range by its setter. Nothing is saved; every
// process starts from the same defaults.
//
// Thread safety: every member may be called from any thread (the GUI thread sets, the output loop
// and the previews read); each value is read whole.
#include <mutex>
#include <span>
#include <string>

#include "models/frames.h"

namespace brilvane {

inline constexpr double SCENE_SPEED_MIN = 0.1;
inline constexpr double SCENE_SPEED_MAX = 3.0;
inline constexpr double SCENE_BRIGHTNESS_MIN = 0.01;
inline constexpr double SCENE_BRIGHTNESS_MAX = 1.0;

class SceneManager {
 public:
  SceneManager() = default;

  std::string current_mode() const;  // the last mode set for all groups; "rainbow" at start
  double speed() const;              // 0.1..3.0, 1.0 at start
  double brightness() const;         // 0.01..1.0, 1.0 at start
  Rgb solid_color() const;           // (255, 0, 0) at start

  // Stores the name unchecked.
  void set_mode(std::string mode);
  // Limits to the range; NaN gives the upper bound.
  void set_speed(double speed);
  void set_brightness(double brightness);
  // Exactly three components (red, green, blue), each limited to 0..255 and then truncated toward
  // zero (NaN gives 255). Throws std::invalid_argument for any other count, keeping the colour.
  void set_solid_color(std::span<const double> rgb);

 private:
  mutable std::mutex mutex_;
  std::string current_mode_ = "rainbow";
  double speed_ = 1.0;
  double brightness_ = 1.0;
  Rgb solid_color_{255, 0, 0};
};

}  // namespace brilvane
