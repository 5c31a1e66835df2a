/*
 * Copies the controller's group records before the mode sweep, builds the profile that puts the
 * monitor strip into a test mode, and writes the copies back afterwards. The order is snapshot,
 * then a switch for each mode, then restore, which also needs the records the switches left, by
 * group key. The switch and the restore both end with flush_hid_output, so output still pending
 * from the previous state is dropped.
 */
#include "diag/probes/controller_state.h"

#include <algorithm>
#include <cmath>

#include "diag/probes/probe_target.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

inline constexpr int64_t MUSIC_MODE_IDS = 16;

// NaN, the infinities, 0.0 and -0.0 become 1.0; a negative or very large finite level passes
// through as it is.
double saved_level(double value) { return value == 0.0 || !std::isfinite(value) ? 1.0 : value; }

bool is_group_key(std::string_view key) {
  const auto& keys = AppController::GROUP_KEYS;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The position (from 1) of the preset's first equal row in the table, kept within 1..16; 1 when
// the preset is no row of it.
int64_t music_mode_id(const Json& preset, const Json& table) {
  // Rows are compared as whole values, so a preset that differs from its row in one field counts
  // as absent and gets 1, the same id as the first row. The third row gives 2 + 1 = 3, and a
  // twentieth would give 20, kept to 16.
  if (!table.is_array()) return 1;
  const auto found = std::find(table.begin(), table.end(), preset);
  if (found == table.end()) return 1;
  return std::clamp<int64_t>(std::distance(table.begin(), found) + 1, 1, MUSIC_MODE_IDS);
}

GroupProfile music_profile(const DiagModeProfiles& profiles) {
  const Json& preset = profiles.music_preset;
  Json params = object_at(preset, "params");
  // The keys written from here on replace entries of the same name in the preset's own parameters.
  params["music_mode_id"] = music_mode_id(preset, profiles.music_presets);
  params["music_preset_key"] = json_text_at(preset, "key");
  params["transport_ui_mode"] = "music";
  params["audio_source"] = profiles.music_source == "pc" ? "pc" : "controller_mic";
  // The global levels go in last, so on an equal key they win over the preset and over the four
  // keys set above.
  if (profiles.music_effect_params.is_object()) {
    for (const auto& [key, value] : profiles.music_effect_params.items()) params[key] = value;
  }
  const std::string mode = json_text_at(preset, "mode");
  return GroupProfile{.mode = mode.empty() ? "wave" : mode, .mode_params = std::move(params)};
}

GroupProfile effect_profile(const DiagEffectChoice& effect, const char* ui_mode) {
  // Anything but a table is replaced by an empty one, which gives the key below a place to go.
  Json params = effect.params.is_object() ? effect.params : Json::object();
  params["transport_ui_mode"] = ui_mode;
  // An effect without a colour leaves the group's colour as it is.
  std::optional<std::vector<double>> colour;
  if (!effect.solid_color.empty()) colour = effect.solid_color;
  return GroupProfile{.mode = effect.mode, .mode_params = std::move(params), .solid_color = std::move(colour)};
}

}  // namespace

GroupState saved_group_state(const GroupState& group) {
  return GroupState{
      .mode = group.mode,
      .speed = saved_level(group.speed),
      .brightness = saved_level(group.brightness),
      .solid_color = group.solid_color,
      .mode_params = group.mode_params.is_object() ? group.mode_params : Json::object(),
  };
}

ControllerStateSnapshot diag_controller_state_snapshot(const AppController& controller) {
  ControllerStateSnapshot snapshot;
  for (const char* key : AppController::GROUP_KEYS) {
    // A key without a record is left out of the snapshot, so the restore has nothing to write for
    // it. The shared pointer keeps the record alive while it is copied, even if another thread
    // replaces the group's entry meanwhile.
    if (const std::shared_ptr<const GroupState> group = controller.group_state(key)) {
      snapshot.push_back({key, saved_group_state(*group)});
    }
  }
  return snapshot;
}

GroupProfile diag_sweep_group_profile(std::string_view mode, const DiagModeProfiles& profiles) {
  if (mode == "screen") return GroupProfile{.mode = "screen", .mode_params = Json{{"transport_ui_mode", "screen"}}};
  if (mode == "music") return music_profile(profiles);
  if (mode == "palette") return effect_profile(profiles.palette, "palette");
  return effect_profile(profiles.scene, "scene");
}

std::shared_ptr<const GroupState> diag_apply_monitor_mode_for_sweep(AppController& controller, std::string_view mode,
                                                                    const DiagModeProfiles& profiles) {
  // The record the switch stored, not a later read: a choice the user makes during the flush
  // must not pass for the sweep's own.
  std::shared_ptr<const GroupState> stored =
      controller.set_group_profile(MODE_SWEEP_GROUP, diag_sweep_group_profile(mode, profiles));
  // Not reached when set_group_profile throws: a failed switch leaves the pending output alone.
  flush_hid_output(controller);
  return stored;
}

void diag_restore_controller_state(AppController& controller, const ControllerStateSnapshot& snapshot,
                                   const GroupStatesLeft& left) {
  for (const SavedGroupState& saved : snapshot) {
    if (!is_group_key(saved.key)) continue;
    const auto changed = left.find(saved.key);
    // A group absent from `left` was not touched by the test, so its current record stays even if
    // it differs from the saved one.
    if (changed == left.end()) continue;
    // The record the test left goes in as the expected one, beside a new record made from the
    // saved copy.
    controller.replace_group_state(saved.key, changed->second, std::make_shared<const GroupState>(saved.state));
  }
  // Runs once after the loop, also when no group was written back.
  flush_hid_output(controller);
}

}  // namespace brilvane
