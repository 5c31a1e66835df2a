// The settings dialog's feedback and chat callbacks as the window's operations: a ticket becomes a
// record with the window's state and context, is kept in the local feedback log and posted; the
// chat opens with the machine id.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <exception>

#include "app/startup/runtime_log_stats.h"
#include "ui/support/feedback_context.h"
#include "ui/support/feedback_submission.h"
#include "ui/support/support_chat.h"
#include "ui/text/captions.h"
#include "ui/text/music_presets.h"
#include "ui/text/window_defaults.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"
#include "utils/build_info.h"
#include "utils/feedback_record.h"
#include "utils/system_facts.h"

namespace brilvane {
namespace {

// The object is created explicitly so that a map without entries is written as {}; a
// default-constructed Json would be null and the record would change shape.
template <class Map>
Json json_map(const Map& map) {
  Json object = Json::object();
  for (const auto& [key, value] : map) object[key] = value;
  return object;
}

// Gives the pair {item data, shown text}. A null combo has "" as its text, so callers can pass a
// widget the window may lack without checking it first.
std::pair<std::string, std::string> combo_choice(const QComboBox* combo) {
  return {combo_data_text(combo), combo ? combo->currentText().toStdString() : std::string()};
}

// The group's music preset: its stored key's row, else the default key's, else the first row.
const MusicPreset& music_preset_for(const std::string& key, const std::string& default_key) {
  const std::vector<MusicPreset>& presets = MUSIC_PRESETS();
  // The wanted key is sought through the whole table before the default gets its turn, so a
  // default row standing earlier cannot win. With rows a, b, key "b" and default "a", the result
  // is b; with key "x" it is a.
  for (const std::string& wanted : {key, default_key}) {
    for (const MusicPreset& preset : presets)
      if (preset.key == wanted) return preset;
  }
  // Reached when neither key names a row. The table must hold at least one row, since front() of
  // an empty vector is undefined.
  return presets.front();
}

// Keeps only the last path component, so the folder does not enter the record: "/a/b/run.log"
// gives "run.log". No path stays none, and the caller decides whether that becomes "".
std::optional<std::string> file_name_of(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return path->filename().string();
}

}  // namespace

// Runs on the worker as part of `_submit_feedback`, so it must not touch widgets.
Json MainWindow::_runtime_log_fields() const { return runtime_log_stats(_support_logs->runtime_log().lines()); }

// Reads widgets and therefore belongs on the GUI thread. The result holds values and no widget
// pointers, which lets `_submit_feedback` move it to the worker. `audio_output_options` is left
// empty here and filled by that caller.
FeedbackContextInputs MainWindow::_feedback_context_inputs() {
  FeedbackContextInputs in;
  in.session_id = _app_session_id;
  in.app_started_at = _app_started_at;
  in.app_argv = QCoreApplication::arguments();
  in.language = language;
  in.main_mode = _main_mode;
  in.active_group = _active_device_group;
  in.group_modes = json_map(_group_modes);
  in.power_on = power_btn && power_btn->isChecked();
  in.controller_status = _controller_status;
  in.fps = _fps.load();
  in.window_rect = {x(), y(), width(), height()};
  in.window_dpr = devicePixelRatioF();
  in.brightness_slider = brightness_slider ? brightness_slider->value() : 0;
  in.speed_factor = controller->scene_manager->speed();
  in.brightness_factor = controller->scene_manager->brightness();
  in.music_preview_status_text = music_preview_track ? music_preview_track->text().toStdString() : "";
  in.music_source = _music_source;
  in.audio_output_index = _pc_output_device_idx;
  in.audio_output_name = audio_output_combo ? audio_output_combo->currentText().toStdString() : "";
  in.sample_mode = combo_data_text(sample_mode_combo);
  in.capture_source_selected = combo_data_text(capture_source_combo);
  in.capture_status = controller->get_capture_status().to_json();
  in.display_index = display_combo ? display_combo->currentIndex() : 0;
  in.display_label = display_combo ? display_combo->currentText().toStdString() : "";
  // A failed display listing must not cost the user the ticket: the exception ends here and the
  // record goes on with an empty list.
  try {
    const std::vector<std::string> labels = controller->list_displays();
    // The smaller of the list's size and 8 keeps the end iterator inside the vector: 3 labels copy
    // 3, 11 labels copy the first 8.
    in.display_options.assign(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(labels.size(), 8)));
  } catch (const std::exception&) {
    in.display_options.clear();
  }
  in.display_snapshot = _display_snapshot();
  // The position in this array is the only link to the meaning of each entry in `scene_choices`,
  // so the order must stay group, mode, style, palette, speed, intensity.
  const std::array<QComboBox*, 6> scene_combos{scene_group_combo,   scene_mode_combo,  scene_style_combo,
                                               scene_palette_combo, scene_speed_combo, scene_intensity_combo};
  for (size_t i = 0; i < scene_combos.size(); ++i) in.scene_choices[i] = combo_choice(scene_combos[i]);
  // find() is used because operator[] would add an entry for the group merely by reading it. A
  // group without an entry uses the default key, and so does one whose stored key is no longer in
  // the preset table.
  const auto stored_preset = _group_music_presets.find(_active_device_group);
  const MusicPreset& preset = music_preset_for(
      stored_preset == _group_music_presets.end() ? _default_music_key : stored_preset->second, _default_music_key);
  in.music_preset_key = preset.key;
  in.music_preset_name = _music_preset_display_name(preset, _resolved_language()).toStdString();
  in.music_preset_mode = preset.mode;
  // A group without its own profile reports the default as active. The by-group maps below hold
  // stored entries only, so such a group does not appear there.
  const auto palette = _group_palette_profiles.find(_active_device_group);
  in.palette_profile_active = palette == _group_palette_profiles.end() ? _default_palette_profile : palette->second;
  const auto scene = _group_scene_profiles.find(_active_device_group);
  in.scene_profile_active = scene == _group_scene_profiles.end() ? _default_scene_profile : scene->second;
  in.scene_profiles_by_group = json_map(_group_scene_profiles);
  in.music_presets_by_group = json_map(_group_music_presets);
  in.palette_profiles_by_group = json_map(_group_palette_profiles);
  in.ui_flags = {.preferences = _settings_preferences(),
                 .control_all_checked = btn_control_all && btn_control_all->isChecked()};
  in.devices_physical_cache_count = static_cast<int>(_device_cache.size());
  for (const auto& [kind, names] : _virtual_devices) in.devices_virtual_counts[kind] = static_cast<int>(names.size());
  in.devices_pc_total = pc_list ? pc_list->count() : 0;
  // The count is taken apart from the names because the name list stops at `CHECKED_NAMES_LIMIT`;
  // its length would be too low when more rows are checked.
  in.devices_pc_checked = _checked_count(pc_list);
  if (pc_list) in.devices_pc_checked_names = _checked_item_names(*pc_list);
  in.devices_wireless_discovered_total = wireless_discovered_list ? wireless_discovered_list->count() : 0;
  in.devices_wireless_added_total = wireless_added_list ? wireless_added_list->count() : 0;
  in.devices_wireless_added_checked = _checked_count(wireless_added_list);
  if (wireless_added_list) in.devices_wireless_added_checked_names = _checked_item_names(*wireless_added_list);
  // The primary route's transport, read whole without waiting for a device scan.
  in.transport_hid_connected = controller->get_transport_status().value("hid_primary_connected", false);
  // The transport pointer may be null, so it is tested before `_connected()` is called on it.
  in.transport_openrgb_connected = controller->device_manager->openrgb_transport &&
                                   controller->device_manager->openrgb_transport->_connected();
  in.env_report = _env_check->report_or_diagnose();
  in.debug_line_count = static_cast<int>(_support_logs->debug_lines().size());
  in.runtime_log_path = _support_logs->runtime_log().path();
  return in;
}

// Works in three steps: window state is gathered here, the worker builds and stores the record,
// and the step it returns posts the record and calls `done`. An exception thrown before the
// hand-over to the worker leaves this method, which the feedback tab takes as not accepted.
void MainWindow::_submit_feedback(const Json& ticket, FeedbackTab::FeedbackDone done) {
  FeedbackRecordParts parts{.language = language,
                            .app_version = std::string(APP_VERSION),
                            .build_date = std::string(BUILD_DATE),
                            .mode = _main_mode};
  // Without a current item, `parts` keeps its own default capture source.
  if (capture_source_combo && capture_source_combo->currentIndex() >= 0)
    parts.capture_source = capture_source_combo->currentData().toString().toStdString();
  FeedbackContextInputs in = _feedback_context_inputs();
  // Taken before queueing, so the record carries the moment its values were read and not the
  // moment the worker got to it.
  const QDateTime now = QDateTime::currentDateTime();
  parts.runtime_log_file = file_name_of(_support_logs->runtime_log().path()).value_or("");
  parts.runtime_log_tail = feedback_log_tail(_support_logs->debug_line_texts());
  parts.last_diagnostic_report_file = file_name_of(_last_diag_report_path);
  parts.last_diagnostic_text_file = file_name_of(_last_diag_text_path);
  const std::filesystem::path log_file =
      controller->settings_manager->config_path().parent_path() / std::string(FEEDBACK_LOG_FILE_NAME);
  // Only an unset endpoint is replaced by the built-in one. An endpoint set to an empty text is
  // kept and switches the post off.
  const QString endpoint = QString::fromStdString(services_.feedback_endpoint.value_or(std::string(FORMSPREE_ENDPOINT)));
  // The audio outputs as the sound library last listed them: asking it again could wait for good.
  for (const PcOutputDeviceEntry& entry : _audio_output_entries)
    in.audio_output_options.emplace_back(static_cast<int>(entry.id), entry.label);
  // The files can be slow: they are read, and the record stored, off the GUI thread.
  _device_worker->post("_submit_feedback", [this, ticket, parts = std::move(parts), in = std::move(in), now, log_file,
                                            endpoint, done = std::move(done), report = _last_diag_report_path,
                                            text = _last_diag_text_path]() mutable -> SerialWorker::ResultStep {
    try {
      parts.context = _build_feedback_context(in, read_system_facts(), now);
      parts.runtime_log_excerpt = _support_logs->runtime_log().excerpt();
      parts.last_diagnostic_report_excerpt = file_text_excerpt(report);
      parts.last_diagnostic_text_excerpt = file_text_excerpt(text);
      parts.runtime_log_stats = _runtime_log_fields();
      // Comes after all parts are filled, because this call writes the record to disk. If it
      // throws, the step that posts is never returned, so an unstored record is not sent.
      Json record = store_feedback_record(ticket, parts, log_file);
      return [this, record = std::move(record), log_file, endpoint, done = std::move(done)] {
        const auto saved_only = send_stored_feedback(record, log_file, endpoint, *_feedback_poster,
                                                     [this](const QString& line) { _append_debug_line(line); });
        // A path here means the ticket was only saved locally. None means the post was started,
        // not that it arrived, since its result is not awaited.
        done({.saved_only = saved_only ? std::optional<std::string>(saved_only->string()) : std::nullopt});
      };
    } catch (const std::exception& e) {
      // `done` is moved only once the record is stored, so it is still usable after a failure
      // above. The message is copied because the exception ends with this handler.
      return [done = std::move(done), error = std::string(e.what())] { done({.error = error}); };
    }
  });
}

// The text table is fetched at each call, so the boxes follow the language in use at that moment.
void MainWindow::_open_online_chat(const std::string& machine_id) {
  open_online_chat(_chat_url, machine_id, _machine_id, _active_text(), *_prompts, this);
}

}  // namespace brilvane
