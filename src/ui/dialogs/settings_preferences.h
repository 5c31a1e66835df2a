#pragma once
// The preferences the settings dialog edits, as the main window keeps them, and the two pure steps
// around a dialog run: the record the dialog is opened with, and taking an accepted record over
// (each value converted, clamped or replaced the way the window stores it). Plain values; any
// thread, though the window uses them on the GUI thread.
#include <string>
#include <vector>

#include "ui/text/window_texts.h"
#include "utils/json_convert.h"

namespace brilvane {

// The window's settings fields that the dialog shows and the apply step changes.
struct SettingsPreferences {
  bool auto_start = false;
  bool auto_start_admin = false;
  bool start_minimized = false;
  bool close_to_minimize = true;
  bool game_fps_opt = false;
  bool control_all_default = true;
  bool debug_console = true;
  bool global_hotkeys = true;
  std::string screen_speed = "fast";      // "ultra", "fast", "normal" or "slow"
  int output_rate_hz = 10;                // 10, 20 or 30
  std::string background_theme = "aurora";
  std::string language = "system";        // "system" or a language code
  std::string capture_source = "auto";    // the data of the capture source selector's current item
  double ambient_edge_percent = 30.0;     // 2.0 .. 80.0
  double output_gamma = 1.0;              // 0.1 .. 5.0
  std::string update_manifest_url;

  friend bool operator==(const SettingsPreferences&, const SettingsPreferences&) = default;
};


// The record the settings dialog opens with: the 17 keys auto_start .. update_manifest_url in the
// dialog's order, with the theme choices as a list of {"key", "label"} maps.
Json settings_dialog_record(const SettingsPreferences& current,
                            const std::vector<BackgroundThemeOption>& background_theme_options);

// The preferences after an accepted dialog: every key of `accepted` replaces its field (a missing
// key keeps the current value). The switches take their truth value; the output rate is 10, 20 or
// 30 (anything else 10); gamma and sampling range are clamped (0.1 .. 5.0, 2.0 .. 80.0; an
// unreadable number keeps the current value); the manifest address is trimmed; the capture source
// becomes the selector's key for it ("auto" for an unknown source). The theme and language are
// taken as text; the window replaces an unknown theme when it applies it.
SettingsPreferences take_over_accepted(const Json& accepted, const SettingsPreferences& current);

}  // namespace brilvane
