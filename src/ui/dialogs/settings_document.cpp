#include "ui/dialogs/settings_document.h"

#include "utils/decimal_round.h"

namespace brilvane {
namespace {

// A new map of the entries, in their order.
template <class Entries>
Json group_map(const Entries& entries) {
  Json map = Json::object();
  for (const auto& [group, value] : entries) map[group] = value;
  return map;
}

// The `ui` keys before target_fps, in writing order.
void write_ui_choices(Json& ui, const SettingsDocumentState& state) {
  const SettingsPreferences& p = state.preferences;
  ui["main_mode"] = state.main_mode;
  ui["active_device_group"] = state.active_device_group;
  ui["group_modes"] = group_map(state.group_modes);
  ui["music_presets"] = group_map(state.music_presets);
  ui["scene_profiles"] = group_map(state.scene_profiles);
  ui["palette_profiles"] = group_map(state.palette_profiles);
  ui["auto_start"] = p.auto_start;
  ui["auto_start_admin"] = p.auto_start_admin;
  ui["start_minimized"] = p.start_minimized;
  ui["close_to_minimize"] = p.close_to_minimize;
  ui["game_fps_opt"] = p.game_fps_opt;
  ui["control_all_default"] = p.control_all_default;
  ui["debug_console"] = p.debug_console;
  ui["global_hotkeys"] = p.global_hotkeys;
  ui["screen_speed"] = p.screen_speed;
  ui["output_rate_hz"] = p.output_rate_hz;
  ui["background_theme"] = p.background_theme;
}

// The `ui` keys after target_fps, in writing order.
void write_ui_output(Json& ui, const SettingsDocumentState& state, double gamma) {
  ui["output_gamma"] = gamma;
  ui["music_source"] = state.music_source;
  ui["audio_output_index"] = state.pc_output_device_idx ? Json(*state.pc_output_device_idx) : Json(nullptr);
  ui["audio_output_name"] = state.pc_output_device_name;
  ui["audio_capture_settings"] = state.audio_capture_settings;
  ui["music_effect_settings"] = state.music_effect_settings;
}

}  // namespace

Json& settings_section(Json& document, const char* name) {
  Json& value = document[name];
  if (!value.is_object()) value = Json::object();
  return value;
}

void write_settings_document(Json& document, const SettingsDocumentState& state) {
  if (!document.is_object()) document = Json::object();
  const SettingsPreferences& p = state.preferences;
  const double gamma = round_decimals(p.output_gamma, 2);

  // A member added to a map may move the map's other members, so each section is looked up again
  // after the document has grown.
  document["language"] = p.language;
  document["machine_id"] = state.machine_id;
  write_ui_choices(settings_section(document, "ui"), state);
  // Nothing reads it back; the document has always carried the output rate here too.
  document["target_fps"] = p.output_rate_hz;
  write_ui_output(settings_section(document, "ui"), state, gamma);

  settings_section(document, "openrgb")["gamma"] = gamma;

  document["update_manifest_url"] = p.update_manifest_url;
  settings_section(document, "update")["manifest_url"] = p.update_manifest_url;

  Json& capture = settings_section(document, "capture");
  capture["source"] = p.capture_source;
  capture["source_user_selected"] =
      capture.contains("source_user_selected") && truth_value(capture["source_user_selected"]);
  capture["ambient_edge_percent"] = round_decimals(p.ambient_edge_percent, 1);

  settings_section(document, "hid")["led_gamma"] = gamma;
}

}  // namespace brilvane
