#pragma once
// The controller's group states around the four-mode sweep: what they were before, the switch of
// the monitor strip into each test mode as the user would get that mode, and the way back.
//
// The sweep changes only the monitor strip. Putting the states back writes a saved group only
// where the table still holds the record the sweep itself left there: a choice the user made
// meanwhile (in any group) stands.
//
// Thread use: the sweep's thread, while the output loop reads the group table at every frame and
// the GUI thread may set profiles of its own. Each write replaces one group's whole record.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/app_controller.h"
#include "utils/json_convert.h"

namespace brilvane {

// An effect as the window's mode selection works it out of a stored profile.
struct DiagEffectChoice {
  std::string mode;                 // engine mode
  Json params = Json::object();     // its parameter table
  std::vector<double> solid_color;  // red, green, blue; empty: the group keeps its colour
};

// The monitor strip's stored choices for the test modes, as plain values. The window fills it on
// the GUI thread when the diagnostic run starts, so the sweep reads no window state from its
// worker thread.
struct DiagModeProfiles {
  Json music_preset = Json::object();         // the strip's music preset row
  Json music_presets = Json::array();         // the music preset table, in its order
  std::string music_source = "pc";            // "pc" or "mic"
  Json music_effect_params = Json::object();  // the global music levels (intensity, contrast, decay)
  DiagEffectChoice palette;                   // the effect of the strip's palette profile
  DiagEffectChoice scene;                     // the effect of the strip's scene profile
};

// One group's state as saved: the five fields of GroupState with the saving defaults applied.
struct SavedGroupState {
  std::string key;
  GroupState state;
};

// The group the sweep switches.
inline constexpr const char* MODE_SWEEP_GROUP = "monitor_strip";

// A group's record as saved: a copy with the parameters as a table (empty when they are none) and
// the speed and brightness 1.0 when zero or not finite.
GroupState saved_group_state(const GroupState& group);

// Every group of the table, in table order. Lives in memory only.
using ControllerStateSnapshot = std::vector<SavedGroupState>;

// The records a test left in the group table, by group key.
using GroupStatesLeft = std::map<std::string, std::shared_ptr<const GroupState>, std::less<>>;

// Saves every group with saved_group_state. Changes nothing.
ControllerStateSnapshot diag_controller_state_snapshot(const AppController& controller);

// What the monitor strip is given for a test mode: "screen", "music" and "palette" (exact), every
// other text the scene. Speed and brightness are never given. Pure.
GroupProfile diag_sweep_group_profile(std::string_view mode, const DiagModeProfiles& profiles);

// Switches the monitor strip to the test mode with set_group_profile (errors reach the caller and
// store nothing), then drops the pending HID output and forces the set-mode report. Returns the
// record the switch stored.
std::shared_ptr<const GroupState> diag_apply_monitor_mode_for_sweep(AppController& controller, std::string_view mode,
                                                                    const DiagModeProfiles& profiles);

// Writes back, as saved (no normalisation or clamping), each saved group that the test changed
// and that still holds the record the test left (`left`); then drops the pending HID output and
// forces the set-mode report. Keys that are no group key are skipped.
void diag_restore_controller_state(AppController& controller, const ControllerStateSnapshot& snapshot,
                                   const GroupStatesLeft& left);

}  // namespace brilvane
