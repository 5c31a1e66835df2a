/*
 * Copies between the window's settings record and the values that the settings dialog and the
 * document writer use. window_preferences() reads the record, store_window_preferences() writes
 * accepted values back, and window_document_state() builds on the first and adds modes, presets,
 * profiles and audio choices. The per-group maps pass through group_order(), so the lists come out
 * with the known groups first.
 */
#include "ui/dialogs/window_preferences.h"

#include <algorithm>


namespace brilvane {
namespace {

// The map's keys: the known groups in their order, then any other key in the map's order.
template <class T>
std::vector<std::string> group_order(const GroupMap<T>& map) {
  // With known groups A, B, C and a map that yields B, X, A, the result is A, B, X: a known group
  // without an entry is skipped, and an unknown one is kept so that its data is not lost on
  // saving.
  std::vector<std::string> keys;
  for (const std::string_view group : WINDOW_GROUP_KEYS)
    if (map.contains(group)) keys.emplace_back(group);
  // The search through the collected keys keeps a known group from being listed twice.
  for (const auto& [key, value] : map)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  return keys;
}

}  // namespace

// The field list here and the one in store_window_preferences() must stay in step. A preference
// missing here reaches the dialog and the document with its default value; one missing there loses
// the user's accepted change.
SettingsPreferences window_preferences(const WindowSettings& s, const std::string& capture_source) {
  SettingsPreferences p;
  p.auto_start = s._ui_auto_start;
  p.auto_start_admin = s._ui_auto_start_admin;
  p.start_minimized = s._ui_start_minimized;
  p.close_to_minimize = s._ui_close_to_minimize;
  p.game_fps_opt = s._ui_game_fps_opt;
  p.control_all_default = s._ui_control_all_default;
  p.debug_console = s._ui_debug_console;
  p.global_hotkeys = s._ui_global_hotkeys;
  p.screen_speed = s._ui_screen_speed;
  p.output_rate_hz = s._ui_output_rate_hz;
  p.background_theme = s._ui_background_theme;
  p.language = s.language;
  p.capture_source = capture_source;
  p.ambient_edge_percent = s._ui_ambient_edge_percent;
  p.output_gamma = s._ui_output_gamma;
  p.update_manifest_url = s._update_manifest_url;
  return p;
}

// p.capture_source is left out, so the caller has to pass it on to the selector itself.
void store_window_preferences(WindowSettings& s, const SettingsPreferences& p) {
  s._ui_auto_start = p.auto_start;
  s._ui_auto_start_admin = p.auto_start_admin;
  s._ui_start_minimized = p.start_minimized;
  s._ui_close_to_minimize = p.close_to_minimize;
  s._ui_game_fps_opt = p.game_fps_opt;
  s._ui_control_all_default = p.control_all_default;
  s._ui_debug_console = p.debug_console;
  s._ui_global_hotkeys = p.global_hotkeys;
  s._ui_screen_speed = p.screen_speed;
  s._ui_output_rate_hz = p.output_rate_hz;
  s._ui_background_theme = p.background_theme;
  s.language = p.language;
  s._ui_ambient_edge_percent = p.ambient_edge_percent;
  s._ui_output_gamma = p.output_gamma;
  s._update_manifest_url = p.update_manifest_url;
}

SettingsDocumentState window_document_state(const WindowSettings& s, const std::string& capture_source,
                                            const Json& music_effect_settings, const GroupProfileOf& scene_profile_of,
                                            const GroupProfileOf& palette_profile_of) {
  SettingsDocumentState state;
  state.preferences = window_preferences(s, capture_source);
  state.machine_id = s._machine_id;
  state.main_mode = s._main_mode;
  state.active_device_group = s._active_device_group;
  // at() finds every key, since group_order() takes them from this same map.
  for (const std::string& group : group_order(s._group_modes)) state.group_modes.emplace_back(group, s._group_modes.at(group));
  for (const std::string& group : group_order(s._group_music_presets))
    state.music_presets.emplace_back(group, s._group_music_presets.at(group));
  // Only the keys of the map are used; the profile itself comes from the callback, so the document
  // gets the repaired form and not the raw entry.
  for (const std::string& group : group_order(s._group_scene_profiles))
    state.scene_profiles.emplace_back(group, scene_profile_of(group));
  for (const std::string& group : group_order(s._group_palette_profiles))
    state.palette_profiles.emplace_back(group, palette_profile_of(group));
  state.music_source = s._music_source;
  state.pc_output_device_idx = s._pc_output_device_idx;
  state.pc_output_device_name = s._pc_output_device_name;
  state.audio_capture_settings = s._audio_capture_settings;
  state.music_effect_settings = music_effect_settings;
  return state;
}

}  // namespace brilvane
