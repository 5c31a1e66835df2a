/*
 * Copies the window's facts into the JSON record that a run works from, converting only a few of
 * them on the way. The nested records are built first and then moved into the snapshot. Some facts
 * appear both at the top level and in the context, and both places are filled from the same fact.
 */
#include "diag/run/diag_snapshot.h"

#include "utils/decimal_round.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

inline constexpr double DEFAULT_EDGE_RATIO = 0.1;

// The text of a combo box's item data: "" when it is empty.
std::string item_text(const Json& data) { return is_set(data) ? display_text(data) : std::string(); }

}  // namespace

Json make_diag_snapshot(const DiagWindowFacts& facts, const Json& settings) {
  // Read before anything is built, as this is the call that throws on a ratio that is no number.
  const double stored_ratio = number_at(settings, "edge_sample_ratio");

  Json flags = Json::object();
  flags["game_fps_opt"] = facts.game_fps_opt;
  flags["debug_console"] = facts.debug_console;
  flags["screen_speed"] = facts.screen_speed;
  flags["output_rate_hz"] = facts.output_rate_hz;
  flags["control_all_default"] = facts.control_all_default;
  flags["control_all_checked"] = facts.control_all_checked;

  Json context = Json::object();
  context["ui_language"] = facts.language;
  context["ui_main_mode"] = facts.main_mode;
  context["ui_active_group"] = facts.active_group;
  context["ui_group_modes"] = facts.group_modes;
  context["ui_power_on"] = facts.power_on;
  context["ui_controller_status"] = facts.controller_status;
  // A rate of 59.9876 is stored as 59.99.
  context["ui_last_fps"] = round_decimals(facts.fps, 2);
  context["ui_window_rect"] = facts.window_rect;
  context["ui_brightness_slider"] = facts.brightness;
  context["ui_sample_mode"] = item_text(facts.sample_mode);
  // The context holds the selected source as text, so null becomes ""; the top-level
  // capture_source keeps the raw item data, null included.
  context["ui_capture_source_selected"] = item_text(facts.capture_source);
  context["ui_display_index"] = facts.display_index;
  context["ui_display_label"] = facts.display_label;
  context["ui_music_source"] = facts.music_source;
  // The key is written even without a chosen output, with null standing for automatic.
  context["ui_audio_output_index"] = facts.audio_output_index ? Json(*facts.audio_output_index) : Json();
  context["ui_flags"] = std::move(flags);
  context["debug_line_count"] = facts.debug_line_count;

  Json snapshot = Json::object();
  snapshot["capture_source"] = facts.capture_source;
  snapshot["display_index"] = facts.display_index;
  // number_at gives 0.0 for a missing or empty ratio, so a stored 0 also becomes 0.1, while a
  // stored text "0.25" gives 0.25.
  snapshot["edge_ratio"] = stored_ratio != 0.0 ? stored_ratio : DEFAULT_EDGE_RATIO;
  snapshot["main_mode"] = facts.main_mode;
  snapshot["active_group"] = facts.active_group;
  snapshot["debug_console"] = facts.debug_console;
  snapshot["ui_context"] = std::move(context);
  return snapshot;
}

}  // namespace brilvane
