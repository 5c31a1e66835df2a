#pragma once
// What the main window takes, once, while it is constructed, from the build variant, the settings
// document and a few environment variables: every settings-derived attribute with its default
// and the normalisation of a stored value. After construction these members are the truth; the
// settings dialog changes them and writes the whole document back.
//
// Reading is one pure function, so every rule is tested without a window. The record's member
// names are the window's attribute names: MainWindow inherits the record. GUI thread only once
// inherited; the reading itself may run anywhere.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/modes/group_profiles.h"
#include "ui/modes/music_effect_settings.h"
#include "utils/build_variant.h"
#include "utils/json_convert.h"
#include "utils/product_env.h"

namespace brilvane {

// Reads one environment variable: none when it is unset.
using EnvReader = EnvLookup;

// A map keyed by device group; iterate in WINDOW_GROUP_KEYS order where order matters.
template <class T>
using GroupMap = std::map<std::string, T, std::less<>>;

inline constexpr std::string_view WINDOW_GROUP_KEYS[] = {"monitor_strip", "desk_ambient", "pc_peripheral",
                                                         "wireless_sub"};
inline constexpr std::string_view UI_MODE_KEYS[] = {"screen", "music", "palette", "scene"};
inline constexpr std::string_view SCREEN_SPEED_KEYS[] = {"ultra", "fast", "normal", "slow"};

// The boolean reading of every boolean setting: a boolean as it is; a text trimmed and
// lower-cased: "1", "yes", "true", "on" give true, "", "off", "0", "false", "no" give false; a
// number gives true when it is not zero; everything else (other texts, null, lists, maps) gives
// `default_value`.
bool _to_bool(const Json& value, bool default_value);

// A start-up delay in milliseconds from the environment variable `env_name`: unset or blank gives
// `default_ms`; a base-10 integer with an optional sign (blanks around it allowed) gives itself,
// never below 0; anything else (a word, a fraction) gives `default_ms`.
int startup_delay_ms(const EnvReader& env, const std::string& env_name, int default_ms);

// The module tables the reading consults (the window passes the real ones).
struct WindowSettingsTables {
  std::vector<std::string> music_preset_keys;  // in table order; the first is the default preset
  std::vector<std::string> palette_combo_keys;  // in table order; the first is the default combination
  std::function<bool(std::string_view key)> is_background_theme;
  std::string builtin_update_manifest_url;
  std::string builtin_chat_url;
};

struct WindowSettings {
  // --- build variant ---
  BuildVariant _build_variant;
  std::string _variant_name = "full";          // trimmed, lower-cased
  std::string _variant_display_name = "Full";  // trimmed, never empty
  bool _openrgb_enabled = true;
  bool _pawnio_enabled = true;
  bool _store_candidate = false;
  bool _show_full_audio_tuning = true;  // every variant but "lite"

  // --- settings document and environment ---
  std::string language = "system";  // not validated here; resolved when texts are read
  bool _ui_auto_start = false;
  bool _ui_auto_start_admin = false;
  bool _ui_auto_power_on = true;
  int _ui_auto_power_on_delay_ms = 0;  // 2200 by default in a store-candidate build
  bool _ui_start_minimized = false;
  bool _ui_close_to_minimize = true;
  bool _ui_game_fps_opt = false;
  bool _ui_control_all_default = true;
  std::string _ui_screen_speed = "fast";  // one of SCREEN_SPEED_KEYS
  int _ui_output_rate_hz = 10;            // 10, 20 or 30
  bool _ui_global_hotkeys = true;
  bool _ui_debug_console = true;
  bool _trace_stream_forced = false;
  std::string _ui_background_theme = "aurora";  // always a theme key
  double _ui_ambient_edge_percent = 30.000000000000004;  // 2.0 .. 80.0
  double _ui_output_gamma = 1.0;                         // 0.1 .. 5.0
  std::string _update_manifest_url;
  std::string _machine_id;  // 20 decimal digits
  std::string _chat_url;
  std::string _main_mode = "screen";                // a UI mode key
  std::string _active_device_group = "monitor_strip";  // a group key
  std::string _music_source = "pc";                 // "pc" or "mic"
  std::optional<int> _pc_output_device_idx;         // none: the automatic choice
  // The chosen device by its name, which survives a change of the list; empty: none stored (the
  // id alone decides, as in files written before the name was kept).
  std::string _pc_output_device_name;
  Json _audio_capture_settings;                     // the AudioCaptureSettings fields, clamped
  MusicEffectSettings _music_effect_settings;

  // --- per-group mode and profiles ---
  GroupMap<std::string> _group_modes;
  std::string _default_music_key = "rock";
  SceneProfile _default_scene_profile;
  PaletteProfile _default_palette_profile;
  GroupMap<std::string> _group_music_presets;
  GroupMap<SceneProfile> _group_scene_profiles;
  GroupMap<PaletteProfile> _group_palette_profiles;
};

// The reading and what it did to the document.
struct WindowSettingsReading {
  WindowSettings settings;
  // The document with "machine_id" written, the live copy the window keeps.
  Json document;
  // The stored machine id was replaced: the window saves the document once.
  bool machine_id_changed = false;
};

// Reads every settings-derived attribute. A member of the wrong kind (a text setting that is not a
// text included) or an unreadable value takes its default, without a message; nothing throws (a
// non-object document counts as empty).
WindowSettingsReading read_window_settings(Json document, const BuildVariant& variant, const EnvReader& env,
                                           const WindowSettingsTables& tables);

}  // namespace brilvane
