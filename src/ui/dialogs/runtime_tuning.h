#pragma once
// The controller side of the settings: the few controller operations that accepted preferences
// drive (as an interface, so the apply steps are tested with a recording controller), their
// binding to the real AppController, and the runtime tuning step the window runs at start-up and
// after every accepted settings dialog: game frame-rate option, output rate, and a screen capture
// rate from the screen speed that never exceeds the output rate. GUI thread only.
#include <string>
#include <string_view>

#include "ui/dialogs/settings_preferences.h"

namespace brilvane {

class AppController;

class SettingsController {
 public:
  virtual ~SettingsController() = default;
  // Stops a running output, hands the source to the screen sampler and starts the output again;
  // every call restarts a running output, even with the same source.
  virtual void set_capture_source(const std::string& source) = 0;
  virtual void set_ambient_edge_percent(double percent) = 0;
  virtual void set_output_gamma(double gamma) = 0;
  // The low-impact option: process priority below normal (and no 1 ms timer) when on.
  virtual void set_game_fps_opt(bool enabled) = 0;
  virtual void set_output_rate_hz(int hz) = 0;
  // The screen sampler's capture rate limit.
  virtual void set_capture_fps(int fps) = 0;
  // True while the lighting output runs.
  virtual bool running() const = 0;
};

// The real controller's operations. Borrows the controller, which must outlive it.
class AppControllerSettings final : public SettingsController {
 public:
  explicit AppControllerSettings(AppController& controller) : controller_(controller) {}
  void set_capture_source(const std::string& source) override;
  void set_ambient_edge_percent(double percent) override;
  void set_output_gamma(double gamma) override;
  void set_game_fps_opt(bool enabled) override;
  void set_output_rate_hz(int hz) override;
  void set_capture_fps(int fps) override;
  bool running() const override;

 private:
  AppController& controller_;
};

// The screen capture rate of a screen speed: "ultra" and "fast" 30, "normal" 24, "slow" 15; any
// other text (compared exactly) 30.
int _speed_to_fps(std::string_view speed);

// Game frame-rate option, then output rate, then the capture rate: the smaller of the speed's rate
// and the output rate.
void apply_runtime_tuning(SettingsController& controller, const SettingsPreferences& preferences);

}  // namespace brilvane
