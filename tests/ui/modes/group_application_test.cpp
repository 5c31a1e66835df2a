// What a group's choices become for the controller, without a window: the target groups of a
// change, and the profile of each UI mode built from a group's preset, levels and profiles.
#include <gtest/gtest.h>

#include "ui/modes/group_application.h"
#include "ui/modes/music_preset_choice.h"
#include "ui/modes/target_groups.h"

namespace brilvane {
namespace {

// The vectors below are compared element by element, so this order is part of every expectation: a
// result with the right groups in another order fails.
const std::vector<std::string> ALL = {"monitor_strip", "desk_ambient", "pc_peripheral", "wireless_sub"};

// Builds a group-to-mode map from positional arguments that follow the order of ALL, so a test can
// read one call as strip, desk, PC and wireless.
GroupMap<std::string> modes(const char* strip, const char* desk, const char* pc, const char* wireless) {
  return {{"monitor_strip", strip}, {"desk_ambient", desk}, {"pc_peripheral", pc}, {"wireless_sub", wireless}};
}

TEST(TargetGroups, ControlAllTakesEveryGroupInOrderElseTheActiveOne) {
  EXPECT_EQ(target_groups(true, "desk_ambient"), ALL);
  EXPECT_EQ(target_groups(false, "desk_ambient"), std::vector<std::string>{"desk_ambient"});
  const GroupMap<std::string> group_modes = modes("screen", "music", "music", "scene");
  EXPECT_EQ(groups_in_mode(ALL, group_modes, "music"), (std::vector<std::string>{"desk_ambient", "pc_peripheral"}));
  EXPECT_TRUE(groups_in_mode(ALL, modes("music", "palette", "scene", "music"), "screen").empty());
  // The result follows the order and extent of the list passed in, not the map: wireless_sub comes
  // first but is in scene mode, so only monitor_strip is left.
  EXPECT_EQ(groups_in_mode({"wireless_sub", "monitor_strip"}, group_modes, "screen"),
            std::vector<std::string>{"monitor_strip"});
  // A group without an entry in the map is left out; the lookup must not throw or count it as
  // being in the mode asked for.
  EXPECT_TRUE(groups_in_mode({"unknown"}, group_modes, "screen").empty());
}

// Gives all the tests the same inputs apart from preset and source. Only the decay is set, so the
// other two levels keep their defaults, 2.0 and 1.45. The palette also names a combination while
// its tab is "card", so the colour 1, 2, 3 has to win.
DiagModeProfiles profiles_of(const char* preset_key, const char* source) {
  return group_mode_profiles(_find_music_preset(preset_key), source, MusicEffectSettings{.music_decay = 0.6},
                             {{"tab", "card"}, {"color", {1, 2, 3}}, {"combo", "berry_pop"}},
                             {{"mode", "meteor"}, {"style", "storm"}});
}

TEST(GroupApplication, MusicTakesThePresetItsNumberTheSourceAndTheLevels) {
  const GroupProfile vocal = diag_sweep_group_profile("music", profiles_of("vocal", "mic"));
  EXPECT_EQ(vocal.mode, "wave");
  // Compared as a whole map, so an extra key fails as surely as a missing one. The source "mic"
  // must arrive as "controller_mic", while the decay of 0.6 comes from the settings passed in.
  const Json expected = {{"style", "spectrum"},       {"spread", "ltr"},        {"sensitivity", 1.1},
                         {"music_mode_id", 4},        {"music_preset_key", "vocal"}, {"transport_ui_mode", "music"},
                         {"audio_source", "controller_mic"}, {"music_intensity", 2.0}, {"music_contrast", 1.45},
                         {"music_decay", 0.6}};
  EXPECT_EQ(vocal.mode_params, expected);
  EXPECT_FALSE(vocal.solid_color.has_value());

  const GroupProfile night = diag_sweep_group_profile("music", profiles_of("night", "pc"));
  EXPECT_EQ(night.mode_params->at("music_mode_id"), 16);
  EXPECT_EQ(night.mode_params->at("audio_source"), "pc");
  // Asking for "Rock" yields the key "rock" and number 1, so the map carries the key of the preset
  // found and not the text that was asked for.
  const GroupProfile unknown = diag_sweep_group_profile("music", profiles_of("Rock", "pc"));
  EXPECT_EQ(unknown.mode_params->at("music_preset_key"), "rock");
  EXPECT_EQ(unknown.mode_params->at("music_mode_id"), 1);
}

TEST(GroupApplication, EachModeGetsANewMapOfItsOwnKeysOnly) {
  const DiagModeProfiles profiles = profiles_of("edm", "pc");
  const GroupProfile screen = diag_sweep_group_profile("screen", profiles);
  EXPECT_EQ(screen.mode, "screen");
  // The same input also holds a preset and levels; whole-map equality proves that none of them
  // leaks into another mode.
  EXPECT_EQ(screen.mode_params, (Json{{"transport_ui_mode", "screen"}}));
  EXPECT_FALSE(screen.solid_color.has_value());

  const GroupProfile palette = diag_sweep_group_profile("palette", profiles);
  EXPECT_EQ(palette.mode, "solid");
  EXPECT_EQ(palette.mode_params, (Json{{"transport_ui_mode", "palette"}}));
  EXPECT_EQ(palette.solid_color, (std::vector<double>{1, 2, 3}));

  const GroupProfile scene = diag_sweep_group_profile("scene", profiles);
  EXPECT_EQ(scene.mode, "meteor");
  EXPECT_EQ(scene.mode_params->at("transport_ui_mode"), "scene");
  EXPECT_NEAR(scene.mode_params->at("speed").get<double>(), 58.0, 1e-9);
  EXPECT_FALSE(scene.mode_params->contains("music_mode_id"));
  // The colour belongs to the scene effect: the palette's 1, 2, 3 from the same input must not
  // show up here.
  EXPECT_EQ(scene.solid_color, (std::vector<double>{60, 140, 255}));
  // A mode name that matches no other branch ends as the scene profile, hence the meteor effect
  // again.
  EXPECT_EQ(diag_sweep_group_profile("anything else", profiles).mode, "meteor");
}

}  // namespace
}  // namespace brilvane
