// Saving the controller's group states, switching the monitor strip to a test mode, and putting
// back what the test changed.
#include "diag/probes/controller_state.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "probe_rig.h"

namespace brilvane {
namespace {

using testing::ProbeRig;
using testing::sample_profiles;

// Returns the shared pointer itself and not a copy of the state. The tests pass it to
// replace_group_state as the state they expect to replace, and compare it to see whether anything
// new was stored.
std::shared_ptr<const GroupState> strip_state(AppController& controller) {
  return controller.group_state("monitor_strip");
}

// Stores values the snapshot may not keep as they are, then switches the strip to check that the
// entries already saved stay as they were.
TEST(ControllerStateSnapshot, SavesEveryGroupInTableOrderWithTheSavingDefaults) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  const auto desk = controller.group_state("desk_ambient");
  GroupState odd = *desk;
  odd.speed = 0.0;
  odd.brightness = std::numeric_limits<double>::quiet_NaN();
  odd.mode_params = Json::array();
  // The three odd values go in as one whole state. The call takes the state just read along with
  // the new one, and the assert stops the test if the swap is refused, since the checks below
  // would then prove nothing.
  ASSERT_TRUE(controller.replace_group_state("desk_ambient", desk, std::make_shared<const GroupState>(odd)));

  const ControllerStateSnapshot snapshot = diag_controller_state_snapshot(controller);
  ASSERT_EQ(snapshot.size(), 4u);
  // The order matters here because the checks below pick entries by position: 1 is desk_ambient
  // with the odd values, 0 is the strip.
  for (size_t i = 0; i < snapshot.size(); ++i) EXPECT_EQ(snapshot[i].key, AppController::GROUP_KEYS[i]);
  // Each unusable value gives way to a default: speed 0.0 and a NaN brightness both become 1.0,
  // and the array of parameters becomes an empty object.
  EXPECT_EQ(snapshot[1].state.speed, 1.0);
  EXPECT_EQ(snapshot[1].state.brightness, 1.0);
  EXPECT_EQ(snapshot[1].state.mode_params, Json::object());

  // The scene profile is a rainbow with a palette parameter, so an entry that shared the live
  // state would show both.
  diag_apply_monitor_mode_for_sweep(controller, "scene", sample_profiles());
  EXPECT_EQ(snapshot[0].state.mode_params, Json::object()) << "the switch does not reach the snapshot";
  EXPECT_EQ(snapshot[0].state.mode, "screen");
}

TEST(SweepGroupProfile, ChoosesTheBranchByExactMode) {
  const DiagModeProfiles profiles = sample_profiles();
  const GroupProfile screen = diag_sweep_group_profile("screen", profiles);
  EXPECT_EQ(screen.mode, "screen");
  EXPECT_EQ(screen.mode_params, (Json{{"transport_ui_mode", "screen"}}));
  // The screen profile leaves colour, speed and brightness unset, which is different from setting
  // them to a default.
  EXPECT_FALSE(screen.solid_color.has_value());
  EXPECT_FALSE(screen.speed.has_value());
  EXPECT_FALSE(screen.brightness.has_value());

  // Scene is the branch for whatever matches no other mode. The match is case-sensitive, so
  // "Screen" and the empty string end up here too.
  for (const char* mode : {"scene", "Scene", "", "Screen", "anything"}) {
    const GroupProfile scene = diag_sweep_group_profile(mode, profiles);
    EXPECT_EQ(scene.mode, "rainbow") << mode;
    EXPECT_EQ(scene.mode_params, (Json{{"palette", "sunset"}, {"transport_ui_mode", "scene"}})) << mode;
    EXPECT_EQ(scene.solid_color, (std::vector<double>{255, 128, 0})) << mode;
  }

  const GroupProfile palette = diag_sweep_group_profile("palette", profiles);
  EXPECT_EQ(palette.mode, "solid");
  EXPECT_EQ(palette.mode_params, (Json{{"transport_ui_mode", "palette"}}));
  EXPECT_EQ(palette.solid_color, (std::vector<double>{0, 0, 255}));

  // An effect without a colour (the default choice) sets none, so switching to it cannot fail.
  EXPECT_FALSE(diag_sweep_group_profile("scene", DiagModeProfiles{}).solid_color.has_value());
}

TEST(SweepGroupProfile, MusicTakesThePresetItsTableIdAndTheGlobalLevels) {
  DiagModeProfiles profiles = sample_profiles();
  const GroupProfile music = diag_sweep_group_profile("music", profiles);
  EXPECT_EQ(music.mode, "wave");
  EXPECT_FALSE(music.solid_color.has_value());
  // Comparing the dumped text fixes the order of the keys as well as their values, so moving a key
  // in the profile fails this check.
  EXPECT_EQ(music.mode_params->dump(),
            R"({"speed":2,"music_mode_id":2,"music_preset_key":"edm","transport_ui_mode":"music",)"
            R"("audio_source":"controller_mic","music_intensity":2.0,"music_contrast":1.45,"music_decay":0.78})");

  struct SourceCase {
    const char* source;
    const char* expected;
  };
  // The source is matched by exact text: "pc" stays, while "PC" falls to controller_mic just as
  // "mic" does.
  for (const SourceCase& c : {SourceCase{"pc", "pc"}, {"mic", "controller_mic"}, {"PC", "controller_mic"}}) {
    profiles.music_source = c.source;
    EXPECT_EQ((*diag_sweep_group_profile("music", profiles).mode_params)["audio_source"], c.expected) << c.source;
  }

  // One preset covers three cases: its key is in no table row, its intensity of 9 competes with
  // the global 2.0, and it names no mode.
  profiles.music_preset = {{"key", "custom"}, {"params", {{"music_intensity", 9}}}};
  const GroupProfile foreign = diag_sweep_group_profile("music", profiles);
  EXPECT_EQ((*foreign.mode_params)["music_mode_id"], 1) << "a preset that is no row of the table";
  EXPECT_EQ((*foreign.mode_params)["music_intensity"], 2.0) << "the global level replaces the preset's";
  EXPECT_EQ(foreign.mode, "wave") << "a preset without a mode";

  Json table = Json::array();
  for (int i = 0; i < 20; ++i) table.push_back({{"key", 'p' + std::to_string(i)}});
  profiles.music_presets = table;
  // Index 18 of the 20 rows lies past the highest id, so the id is cut to 16.
  profiles.music_preset = table[18];
  EXPECT_EQ((*diag_sweep_group_profile("music", profiles).mode_params)["music_mode_id"], 16) << "kept within 1..16";
}

TEST(ControllerState, RestorePutsBackWhatTheTestChangedAsSaved) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  // A saved speed above the setters' clamp comes back unchanged: the restore writes as saved.
  const auto before = strip_state(controller);
  GroupState fast = *before;
  fast.speed = 7.5;
  ASSERT_TRUE(controller.replace_group_state("monitor_strip", before, std::make_shared<const GroupState>(fast)));
  const ControllerStateSnapshot snapshot = diag_controller_state_snapshot(controller);

  GroupStatesLeft left;
  // The switch returns the state it left on the strip. The restore needs it to tell the test's own
  // change from one made later by somebody else.
  left["monitor_strip"] = diag_apply_monitor_mode_for_sweep(controller, "palette", sample_profiles());
  EXPECT_EQ(strip_state(controller)->mode, "solid");
  EXPECT_EQ(AppControllerTestPeer(controller).ui_mode(), "palette");

  // An entry for a group the controller does not have must neither make the restore throw nor keep
  // the strip from coming back.
  ControllerStateSnapshot with_stranger = snapshot;
  with_stranger.push_back({"no_such_group", GroupState{.mode = "wave"}});
  diag_restore_controller_state(controller, with_stranger, left);
  EXPECT_EQ(strip_state(controller)->mode, "screen");
  EXPECT_EQ(strip_state(controller)->speed, 7.5);
  // The palette switch wrote transport_ui_mode into the parameters; the saved object was empty, so
  // the restore has to replace the parameters and not merge them.
  EXPECT_EQ(strip_state(controller)->mode_params, Json::object());
  EXPECT_EQ(AppControllerTestPeer(controller).ambient_link()._ambient_last_mode_signature.load(), nullptr);
  // The restore may leave no work queued or running on the combined worker when it returns.
  EXPECT_FALSE(AppControllerTestPeer(controller).combined_worker().has_pending_or_busy());

  // A second restore from the same snapshot gives the same state.
  left["monitor_strip"] = strip_state(controller);
  // The entry in left was refreshed first: the old one named the palette state, which the strip no
  // longer holds, so the strip would look like a choice made by the user.
  diag_restore_controller_state(controller, snapshot, left);
  EXPECT_EQ(strip_state(controller)->speed, 7.5);
}

// Covers two ways a group escapes the restore: the strip is in left but has since moved on from
// the state recorded there, and desk_ambient was changed without ever being in left.
TEST(ControllerState, RestoreLeavesAChoiceTheUserMadeMeanwhile) {
  ProbeRig rig;
  AppController& controller = rig.controller();
  const ControllerStateSnapshot snapshot = diag_controller_state_snapshot(controller);
  GroupStatesLeft left;
  left["monitor_strip"] = diag_apply_monitor_mode_for_sweep(controller, "music", sample_profiles());
  // The user picks a mode for the strip and for the desk group while the test runs.
  controller.set_group_mode("monitor_strip", "meteor");
  controller.set_group_mode("desk_ambient", "breathing");

  diag_restore_controller_state(controller, snapshot, left);
  EXPECT_EQ(strip_state(controller)->mode, "meteor");
  EXPECT_EQ(controller.group_state("desk_ambient")->mode, "breathing");
}

TEST(ControllerState, AFailingSwitchReachesTheCaller) {
  ProbeRig rig;
  DiagModeProfiles profiles = sample_profiles();
  // Two components instead of the three of a usual colour make the switch throw.
  profiles.palette.solid_color = {1, 2};
  const auto before = strip_state(rig.controller());
  EXPECT_THROW(diag_apply_monitor_mode_for_sweep(rig.controller(), "palette", profiles), std::invalid_argument);
  // This compares pointers, so storing even an equal copy of the old state would fail.
  EXPECT_EQ(strip_state(rig.controller()), before) << "a refused switch stores nothing";
}

}  // namespace
}  // namespace brilvane
