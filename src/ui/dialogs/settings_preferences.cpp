/*
 * Converts between the typed preferences and the JSON record the settings dialog works on.
 * settings_dialog_record makes the record for an opening, and take_over_accepted merges the record
 * that comes back into a copy of the current preferences, changing neither argument. The key names
 * must match those in SettingsDialog::show_values and get_values: a key that differs raises no
 * error, it just leaves its setting unchanged.
 */
#include "ui/dialogs/settings_preferences.h"

#include "app/controller/app_controller.h"
#include "ui/modes/display_choice.h"
#include "ui/text/window_defaults.h"

namespace brilvane {
namespace {

// Only a missing key keeps the current value; a key that is present counts whatever it holds.
// `accepted` is const and cannot gain a missing key by being indexed, so contains is asked first.
bool switch_value(const Json& accepted, const char* key, bool current) {
  return accepted.contains(key) ? truth_value(accepted[key]) : current;
}

// Same rule for text. It is not compared with a list of known choices here.
std::string text_value(const Json& accepted, const char* key, const std::string& current) {
  return accepted.contains(key) ? text_of(accepted[key]) : current;
}

// A missing key returns `current` as it is, unclamped. A present value that is not finite falls
// back to `current` and is then clamped; with limits 0.1 and 5.0, 7.5 gives 5.0 and 0 gives 0.1.
double clamped_number(const Json& accepted, const char* key, double current, double low, double high) {
  if (!accepted.contains(key)) return current;
  return clamp_value(finite_or(accepted[key], current), low, high);
}

}  // namespace


Json settings_dialog_record(const SettingsPreferences& current,
                            const std::vector<BackgroundThemeOption>& background_theme_options) {
  // With no options given this stays an empty array, and the dialog then lists its built-in
  // themes.
  Json options = Json::array();
  for (const BackgroundThemeOption& option : background_theme_options)
    options.push_back(Json{{"key", option.key}, {"label", option.label.toStdString()}});
  return Json{{"auto_start", current.auto_start},
              {"auto_start_admin", current.auto_start_admin},
              {"start_minimized", current.start_minimized},
              {"close_to_minimize", current.close_to_minimize},
              {"game_fps_opt", current.game_fps_opt},
              {"control_all_default", current.control_all_default},
              {"debug_console", current.debug_console},
              {"global_hotkeys", current.global_hotkeys},
              {"screen_speed", current.screen_speed},
              {"output_rate_hz", current.output_rate_hz},
              {"background_theme", current.background_theme},
              {"background_theme_options", std::move(options)},
              {"language", current.language},
              {"capture_source", current.capture_source},
              {"ambient_edge_percent", current.ambient_edge_percent},
              {"output_gamma", current.output_gamma},
              {"update_manifest_url", current.update_manifest_url}};
}

SettingsPreferences take_over_accepted(const Json& accepted_record, const SettingsPreferences& current) {
  // Anything but a map counts as an empty one, so every lookup below misses and the current values
  // stay. The conditional yields a temporary, which this reference keeps alive until the function
  // returns.
  const Json& accepted = accepted_record.is_object() ? accepted_record : Json::object();
  SettingsPreferences next = current;
  next.auto_start = switch_value(accepted, "auto_start", current.auto_start);
  next.auto_start_admin = switch_value(accepted, "auto_start_admin", current.auto_start_admin);
  next.start_minimized = switch_value(accepted, "start_minimized", current.start_minimized);
  next.close_to_minimize = switch_value(accepted, "close_to_minimize", current.close_to_minimize);
  next.game_fps_opt = switch_value(accepted, "game_fps_opt", current.game_fps_opt);
  next.control_all_default = switch_value(accepted, "control_all_default", current.control_all_default);
  next.debug_console = switch_value(accepted, "debug_console", current.debug_console);
  next.global_hotkeys = switch_value(accepted, "global_hotkeys", current.global_hotkeys);
  next.screen_speed = text_value(accepted, "screen_speed", current.screen_speed);
  // Coerced by the controller and not clamped, since the rate is one of a set of choices.
  if (accepted.contains("output_rate_hz"))
    next.output_rate_hz = AppController::_coerce_output_fps(accepted["output_rate_hz"]);
  next.output_gamma = clamped_number(accepted, "output_gamma", current.output_gamma, 0.1, 5.0);
  next.ambient_edge_percent =
      clamped_number(accepted, "ambient_edge_percent", current.ambient_edge_percent, 2.0, 80.0);
  // The trim also applies when the key is missing, so spaces around the current address are
  // dropped as well.
  next.update_manifest_url =
      std::string(trim(text_value(accepted, "update_manifest_url", current.update_manifest_url)));
  next.background_theme = text_value(accepted, "background_theme", current.background_theme);
  next.language = text_value(accepted, "language", current.language);
  // The text is turned into a row and the row into its key, so what is stored is an entry of
  // CAPTURE_SOURCE_KEYS and never free text, unlike the theme and the language above.
  if (accepted.contains("capture_source"))
    next.capture_source = CAPTURE_SOURCE_KEYS[capture_source_row(text_of(accepted["capture_source"]))];
  return next;
}

}  // namespace brilvane
