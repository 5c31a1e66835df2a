/*
 * Turns screens, list rows and a combo box into plain JSON or text, and joins such values with
 * system facts into one flat feedback record. The widget and screen readers run first and their
 * results travel inside the inputs struct, so the builder touches no widget and works from its
 * arguments, apart from looking up the log file on disk. Absent or malformed values become
 * defaults such as 0, null or an empty object, which keeps each member present in the record.
 */
#include "ui/support/feedback_context.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <cmath>
#include <exception>

#include "utils/decimal_round.h"

namespace brilvane {
namespace {

// Position comes first, then size: [0, 40, 1920, 1040] starts 40 below the origin and is 1040
// high, so its last two numbers are not the right and bottom edges.
Json rect_array(const QRect& rect) { return Json::array({rect.x(), rect.y(), rect.width(), rect.height()}); }

// Starts from an explicit array, so an empty list is written as [] and not as null.
Json text_array(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

// The caller passes the position in the application's screen list, which stays the entry's index
// even when an earlier screen was left out. A screen counts as primary when it is the same object
// as `primary`, not when its name matches.
Json screen_entry(int index, const QScreen& screen, const QScreen* primary) {
  const QRect geometry = screen.geometry();
  Json entry = Json::object();
  entry["index"] = index;
  entry["name"] = screen.name().toStdString();
  entry["manufacturer"] = screen.manufacturer().toStdString();
  entry["model"] = screen.model().toStdString();
  entry["serial"] = screen.serialNumber().toStdString();
  entry["size"] = Json::array({geometry.width(), geometry.height()});
  entry["geometry"] = rect_array(geometry);
  entry["available_geometry"] = rect_array(screen.availableGeometry());
  // Rates and densities are cut to two decimals to keep the record readable, for example 59.951 Hz
  // to 59.95. The pixel ratio below is kept as reported.
  entry["logical_dpi"] = round_decimals(screen.logicalDotsPerInch(), 2);
  entry["device_pixel_ratio"] = screen.devicePixelRatio();
  entry["refresh_rate_hz"] = round_decimals(screen.refreshRate(), 2);
  entry["is_primary"] = &screen == primary;
  return entry;
}

}  // namespace

Json _display_snapshot(int limit) {
  Json snapshot = Json::array();
  // The cast fails both without an application object and with a console-only QCoreApplication;
  // neither has screens to ask for.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return snapshot;
  const QList<QScreen*> screens = QGuiApplication::screens();
  const QScreen* primary = QGuiApplication::primaryScreen();
  // The limit applies to list positions, not to entries written: with ten screens and a limit of
  // 8, positions 0 to 7 are tried, and if number 2 fails the result has seven entries, with no
  // later screen taking its place.
  for (int index = 0; index < screens.size() && index < limit; ++index) {
    try {
      if (screens[index]) snapshot.push_back(screen_entry(index, *screens[index], primary));
    } catch (const std::exception&) {
      // A screen that cannot be read is left out; the others keep their own positions.
    }
  }
  return snapshot;
}

// Walks the rows from the top and stops as soon as enough names are found, so in a long list the
// first checked rows are the ones kept.
std::vector<std::string> _checked_item_names(const QListWidget& list, int limit) {
  std::vector<std::string> names;
  for (int row = 0; row < list.count(); ++row) {
    const QListWidgetItem* item = list.item(row);
    // A row without the user-checkable flag is passed over even if it carries a check state, for
    // instance a heading.
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable)) continue;
    // Partially checked rows are left out too, since just the full Checked state matches.
    if (item->checkState() != Qt::Checked) continue;
    names.push_back(item->text().toStdString());
    if (static_cast<int>(names.size()) >= limit) break;
  }
  return names;
}

// Maps "nothing chosen" values to an empty string by the stored type: integer 5 gives "5", 0 gives
// "", true gives "True" and false gives "". Text is passed through unchanged, so the string "0"
// stays "0".
std::string combo_data_text(const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0) return "";
  const QVariant data = combo->currentData();
  if (!data.isValid() || data.isNull()) return "";
  switch (data.typeId()) {
    case QMetaType::Bool: return data.toBool() ? "True" : "";
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return data.toLongLong() == 0 ? "" : data.toString().toStdString();
    case QMetaType::Double: return data.toDouble() == 0.0 ? "" : data.toString().toStdString();
    // Types without a text conversion also end here, and QVariant gives an empty string for them.
    default: return data.toString().toStdString();
  }
}

// Submission time and uptime both derive from the same `now`, so the two agree within one record.
// Callers must have filled `in` beforehand.
Json _build_feedback_context(const FeedbackContextInputs& in, const SystemFacts& facts, const QDateTime& now) {
  Json c = Json::object();
  c["feedback_schema_version"] = FEEDBACK_SCHEMA_VERSION;
  // Written to the second and without an offset; the time zone is told by its own member further
  // down.
  c["submitted_local_time"] = now.toString("yyyy-MM-ddTHH:mm:ss").toStdString();
  c["session_id"] = in.session_id.toStdString();
  c["app_pid"] = facts.pid;
  // An unset start time gives 0, and so does a start later than `now`, which happens when the
  // clock is set back while running. Otherwise whole seconds are kept: 12999 ms becomes 12.
  const qint64 uptime_ms = in.app_started_at.isValid() ? in.app_started_at.msecsTo(now) : 0;
  c["app_uptime_sec"] = uptime_ms > 0 ? uptime_ms / 1000 : 0;
  c["app_executable"] = facts.executable;
  Json argv = Json::array();
  for (const QString& argument : in.app_argv) argv.push_back(argument.toStdString());
  c["app_argv"] = argv;
  c["thread_count"] = facts.thread_count;
  c["timezone_name"] = facts.timezone_name;
  c["locale_name"] = facts.locale_name;
  c["preferred_encoding"] = facts.preferred_encoding;
  c["filesystem_encoding"] = facts.filesystem_encoding;
  c["os_system"] = facts.os_system;
  c["os_release"] = facts.os_release;
  c["os_version"] = facts.os_version;
  c["os_machine"] = facts.os_machine;
  // An unknown count is written as null, so a reader can tell it from a real number.
  c["cpu_logical_count"] = facts.cpu_logical_count ? Json(*facts.cpu_logical_count) : Json(nullptr);
  c["runtime_version"] = facts.runtime_version;
  c["runtime_impl"] = facts.runtime_impl;
  // The macro is fixed by the headers at compile time, while qVersion() reports the library loaded
  // at run time; the pair differs when another Qt library is in use.
  c["qt_build_version"] = QT_VERSION_STR;
  c["qt_version"] = qVersion();
  c["ui_language"] = in.language;
  c["ui_main_mode"] = in.main_mode;
  c["ui_active_group"] = in.active_group;
  c["ui_group_modes"] = in.group_modes;
  c["ui_power_on"] = in.power_on;
  c["ui_controller_status"] = in.controller_status;
  c["ui_last_fps"] = round_decimals(in.fps, 2);
  c["ui_window_rect"] = Json::array({in.window_rect[0], in.window_rect[1], in.window_rect[2], in.window_rect[3]});
  c["ui_window_dpr"] = in.window_dpr;
  c["ui_brightness_slider"] = in.brightness_slider;
  c["ui_speed_factor"] = in.speed_factor;
  c["ui_brightness_factor"] = in.brightness_factor;
  c["ui_music_preview_status_text"] = in.music_preview_status_text;
  c["ui_music_source"] = in.music_source;
  c["ui_audio_output_index"] = in.audio_output_index ? Json(*in.audio_output_index) : Json(nullptr);
  c["ui_audio_output_name"] = in.audio_output_name;
  Json options = Json::array();
  // Each option becomes a two-element array, id before label. The count written below is taken
  // from this array, so the two cannot disagree.
  for (const auto& [id, label] : in.audio_output_options) options.push_back(Json::array({id, label}));
  c["ui_audio_output_options"] = options;
  c["ui_audio_output_count"] = options.size();
  c["ui_sample_mode"] = in.sample_mode;
  c["ui_capture_source_selected"] = in.capture_source_selected;
  // Anything but an object is replaced by {}, so readers can look up members without checking the
  // type first.
  c["ui_capture_status"] = in.capture_status.is_object() ? in.capture_status : Json::object();
  c["ui_display_index"] = in.display_index;
  c["ui_display_label"] = in.display_label;
  c["ui_display_options"] = text_array(in.display_options);
  c["ui_display_snapshot"] = in.display_snapshot;
  // The order must match that of `scene_choices`, because the two are paired by position alone.
  // Index 2, for example, writes "ui_scene_style_key" and "ui_scene_style_text"; moving a name
  // here would file values under the wrong combo.
  static constexpr std::array<const char*, 6> SCENE_COMBOS{"group", "mode", "style", "palette", "speed", "intensity"};
  for (size_t i = 0; i < SCENE_COMBOS.size(); ++i) {
    c[std::string("ui_scene_") + SCENE_COMBOS[i] + "_key"] = in.scene_choices[i].first;
    c[std::string("ui_scene_") + SCENE_COMBOS[i] + "_text"] = in.scene_choices[i].second;
  }
  c["ui_music_preset_key"] = in.music_preset_key;
  c["ui_music_preset_name"] = in.music_preset_name;
  c["ui_music_preset_mode"] = in.music_preset_mode;
  c["ui_palette_profile_active"] = in.palette_profile_active;
  c["ui_scene_profile_active"] = in.scene_profile_active;
  c["ui_scene_profiles_by_group"] = in.scene_profiles_by_group;
  c["ui_music_presets_by_group"] = in.music_presets_by_group;
  c["ui_palette_profiles_by_group"] = in.palette_profiles_by_group;
  const SettingsPreferences& f = in.ui_flags.preferences;
  // Preferences are copied member by member, so a new preference does not reach the record until
  // it is added here. "control_all_checked" comes from the flags struct itself, not from the
  // preferences.
  c["ui_flags"] = Json{{"auto_start", f.auto_start},
                       {"auto_start_admin", f.auto_start_admin},
                       {"start_minimized", f.start_minimized},
                       {"close_to_minimize", f.close_to_minimize},
                       {"game_fps_opt", f.game_fps_opt},
                       {"control_all_default", f.control_all_default},
                       {"control_all_checked", in.ui_flags.control_all_checked},
                       {"debug_console", f.debug_console},
                       {"screen_speed", f.screen_speed},
                       {"output_rate_hz", f.output_rate_hz},
                       {"background_theme", f.background_theme}};
  c["devices_physical_cache_count"] = in.devices_physical_cache_count;
  Json counts = Json::object();
  // Driven by the fixed kinds and not by the map: a kind absent from the map is written as 0, and
  // a map entry of another kind is ignored.
  for (const std::string_view kind : VIRTUAL_DEVICE_KINDS) {
    const auto it = in.devices_virtual_counts.find(kind);
    counts[std::string(kind)] = it == in.devices_virtual_counts.end() ? 0 : it->second;
  }
  c["devices_virtual_counts"] = counts;
  c["devices_pc_total"] = in.devices_pc_total;
  c["devices_pc_checked"] = in.devices_pc_checked;
  c["devices_pc_checked_names"] = text_array(in.devices_pc_checked_names);
  c["devices_wireless_discovered_total"] = in.devices_wireless_discovered_total;
  c["devices_wireless_added_total"] = in.devices_wireless_added_total;
  c["devices_wireless_added_checked"] = in.devices_wireless_added_checked;
  c["devices_wireless_added_checked_names"] = text_array(in.devices_wireless_added_checked_names);
  c["transport_hid_connected"] = in.transport_hid_connected;
  c["transport_openrgb_connected"] = in.transport_openrgb_connected;
  // Falling back to an empty object first makes the `contains` test below meaningful, and a report
  // without a summary then gives an empty text.
  const Json env_report = in.env_report.is_object() ? in.env_report : Json::object();
  c["env_report"] = env_report;
  c["env_summary"] = env_report.contains("summary") ? text_of(env_report.at("summary")) : std::string();
  c["debug_line_count"] = in.debug_line_count;
  std::error_code error;
  // The error-code overloads keep file system failures from throwing, so an unreadable log path
  // does not cost the whole record; it counts as not existing.
  const bool log_exists = in.runtime_log_path && std::filesystem::exists(*in.runtime_log_path, error);
  c["runtime_log_exists"] = log_exists;
  uintmax_t size = 0;
  if (log_exists) {
    size = std::filesystem::file_size(*in.runtime_log_path, error);
    // The file can vanish between the two calls. On failure `file_size` returns the largest
    // uintmax_t value, which must not reach the record.
    if (error) size = 0;
  }
  c["runtime_log_size_bytes"] = size;
  return c;
}

}  // namespace brilvane
