/*
 * Keeps the effect defaults behind one mutex: getters copy a value out under the lock, and numeric
 * setters limit theirs before taking it. Each call locks on its own, so two getters in a row may
 * straddle another thread's change.
 */
#include "app/settings/scene_manager.h"

#include <stdexcept>

#include "utils/json_convert.h"

namespace brilvane {

std::string SceneManager::current_mode() const {
  std::lock_guard lock(mutex_);
  // The returned copy is made before the guard releases the mutex.
  return current_mode_;
}

double SceneManager::speed() const {
  std::lock_guard lock(mutex_);
  return speed_;
}

double SceneManager::brightness() const {
  std::lock_guard lock(mutex_);
  return brightness_;
}

Rgb SceneManager::solid_color() const {
  std::lock_guard lock(mutex_);
  return solid_color_;
}

void SceneManager::set_mode(std::string mode) {
  std::lock_guard lock(mutex_);
  current_mode_ = std::move(mode);
}

void SceneManager::set_speed(double speed) {
  const double limited = clamp_value(speed, SCENE_SPEED_MIN, SCENE_SPEED_MAX);
  std::lock_guard lock(mutex_);
  speed_ = limited;
}

void SceneManager::set_brightness(double brightness) {
  const double limited = clamp_value(brightness, SCENE_BRIGHTNESS_MIN, SCENE_BRIGHTNESS_MAX);
  std::lock_guard lock(mutex_);
  brightness_ = limited;
}

void SceneManager::set_solid_color(std::span<const double> rgb) {
  if (rgb.size() != 3) throw std::invalid_argument("solid colour needs exactly three components");
  const auto channel = [](double v) { return static_cast<uint8_t>(clamp_to_int(v, 0, 255)); };
  // All three channels are ready before the lock, so readers never see a half-changed colour:
  // (300, -5, 12.9) is stored as (255, 0, 12).
  const Rgb color{channel(rgb[0]), channel(rgb[1]), channel(rgb[2])};
  std::lock_guard lock(mutex_);
  solid_color_ = color;
}

}  // namespace brilvane
