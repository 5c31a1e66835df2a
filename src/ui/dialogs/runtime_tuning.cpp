/*
 * Binds the settings interface to the real controller by plain forwarding and derives the capture
 * rate from the stored preferences. apply_runtime_tuning sees only the interface, so it works with
 * any implementation of it.
 */
#include "ui/dialogs/runtime_tuning.h"

#include <algorithm>

#include "app/controller/app_controller.h"

namespace brilvane {

void AppControllerSettings::set_capture_source(const std::string& source) { controller_.set_capture_source(source); }

void AppControllerSettings::set_ambient_edge_percent(double percent) { controller_.set_ambient_edge_percent(percent); }

void AppControllerSettings::set_output_gamma(double gamma) { controller_.set_output_gamma(gamma); }

void AppControllerSettings::set_game_fps_opt(bool enabled) { controller_.set_game_fps_opt(enabled); }

void AppControllerSettings::set_output_rate_hz(int hz) { controller_.set_output_rate_hz(Json(hz)); }

// Goes straight to the controller's screen sampler, which must exist by the time this is called.
void AppControllerSettings::set_capture_fps(int fps) { controller_.screen_sampler->set_capture_fps(Json(fps)); }

bool AppControllerSettings::running() const { return controller_.running.load(); }

int _speed_to_fps(std::string_view speed) {
  if (speed == "normal") return 24;
  if (speed == "slow") return 15;
  return 30;  // "ultra", "fast" and anything else
}

void apply_runtime_tuning(SettingsController& controller, const SettingsPreferences& preferences) {
  controller.set_game_fps_opt(preferences.game_fps_opt);
  controller.set_output_rate_hz(preferences.output_rate_hz);
  // The output rate caps the capture rate: "fast" with an output of 20 Hz captures at 20, while
  // "slow" with 60 Hz stays at 15.
  controller.set_capture_fps(std::min(_speed_to_fps(preferences.screen_speed), preferences.output_rate_hz));
}

}  // namespace brilvane
