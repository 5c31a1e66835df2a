#pragma once
// The snapshot of the running application that every feedback record carries (schema version 2):
// the process, the operating system, time zone and locale, the window and its controls, the
// device groups' profiles, the device lists, the transports, the environment report and the
// runtime log file. The window gathers its own values into FeedbackContextInputs (reading each
// once); this file adds what the process and the system tell and writes the record's 83 members
// in their fixed order. `_display_snapshot` and the widget readers are for the GUI thread;
// `_build_feedback_context` runs on any thread.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs/settings_preferences.h"
#include "utils/json_convert.h"
#include "utils/system_facts.h"

class QComboBox;
class QListWidget;

namespace brilvane {

inline constexpr int FEEDBACK_SCHEMA_VERSION = 2;
inline constexpr int DISPLAY_SNAPSHOT_LIMIT = 8;
inline constexpr int CHECKED_NAMES_LIMIT = 24;

// One entry per screen of the GUI application, at most `limit`, in the application's order:
// index, name, manufacturer, model, serial, size, geometry, available_geometry, logical_dpi,
// device_pixel_ratio, refresh_rate_hz, is_primary. Empty without a GUI application.
Json _display_snapshot(int limit = DISPLAY_SNAPSHOT_LIMIT);

// The texts of the user-checkable rows in the Checked state, in row order, at most `limit`.
std::vector<std::string> _checked_item_names(const QListWidget& list, int limit = CHECKED_NAMES_LIMIT);

// A combo box's current item data as text: "" without a current item, or when the data is empty,
// null, false or zero.
std::string combo_data_text(const QComboBox* combo);

// The window's start-up and behaviour settings: the record lists ten of the preferences and
// whether "control all" is checked.
struct FeedbackUiFlags {
  SettingsPreferences preferences;
  bool control_all_checked = false;
};

// The device-list kinds counted in the record, in its order.
inline constexpr std::array<std::string_view, 5> VIRTUAL_DEVICE_KINDS{
    "monitor_strip", "desk_ambient", "pc_peripheral", "wireless_discovered", "wireless_added"};

// The window's own values, each read once, in record order. Members that stand for a widget the
// window may lack hold that widget's default.
struct FeedbackContextInputs {
  QString session_id;
  QDateTime app_started_at;
  QStringList app_argv;
  std::string language = "system";
  std::string main_mode = "screen";
  std::string active_group;
  Json group_modes = Json::object();
  bool power_on = false;
  std::string controller_status = "stopped";
  double fps = 0.0;
  std::array<int, 4> window_rect{};  // x, y, width, height
  double window_dpr = 1.0;
  int brightness_slider = 0;
  double speed_factor = 1.0;
  double brightness_factor = 1.0;
  std::string music_preview_status_text;
  std::string music_source = "pc";
  std::optional<int> audio_output_index;
  std::string audio_output_name;
  std::vector<std::pair<int, std::string>> audio_output_options;  // [] until the sound library has listed them
  std::string sample_mode;
  std::string capture_source_selected;
  Json capture_status = Json::object();
  int display_index = 0;
  std::string display_label;
  std::vector<std::string> display_options;  // at most 8; [] when listing failed
  Json display_snapshot = Json::array();      // `_display_snapshot()`
  // Scene page: key and text of the group, mode, style, palette, speed and intensity combos.
  std::array<std::pair<std::string, std::string>, 6> scene_choices;
  std::string music_preset_key;
  std::string music_preset_name;
  std::string music_preset_mode;
  Json palette_profile_active = Json::object();
  Json scene_profile_active = Json::object();
  Json scene_profiles_by_group = Json::object();
  Json music_presets_by_group = Json::object();
  Json palette_profiles_by_group = Json::object();
  FeedbackUiFlags ui_flags;
  int devices_physical_cache_count = 0;
  std::map<std::string, int, std::less<>> devices_virtual_counts;  // by kind; a missing kind counts 0
  int devices_pc_total = 0;
  int devices_pc_checked = 0;
  std::vector<std::string> devices_pc_checked_names;
  int devices_wireless_discovered_total = 0;
  int devices_wireless_added_total = 0;
  int devices_wireless_added_checked = 0;
  std::vector<std::string> devices_wireless_added_checked_names;
  bool transport_hid_connected = false;
  bool transport_openrgb_connected = false;
  Json env_report = Json::object();  // the report map; {} when none could be had
  int debug_line_count = 0;
  std::optional<std::filesystem::path> runtime_log_path;
};

// The record, with `now` as the collection instant.
Json _build_feedback_context(const FeedbackContextInputs& in, const SystemFacts& facts, const QDateTime& now);

}  // namespace brilvane
