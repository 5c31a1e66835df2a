// The monitor strip's UI mode and the set-mode triple the ambient controller needs for it.
#include "app/ambient/ambient_mode.h"

#include <gtest/gtest.h>

#include <vector>

#include "transport/protocol_constants.h"

namespace brilvane {
namespace {

// Checks which UI mode the ambient controller derives from a strip's state, and which mode, audio
// source and music id then follow. Both tests walk a table of states built by this helper and pass
// each one by pointer to the function under test. The second table adds a flag for the
// controller's microphone, which decides whether music is streamed as frames or left to the
// controller.
GroupState state(std::string mode, Json params = Json::object()) {
  GroupState s;
  s.mode = std::move(mode);
  s.mode_params = std::move(params);
  return s;
}

// A recognised transport_ui_mode is trimmed, lower-cased and wins over the engine mode. An unknown
// or null mark falls back to the engine mode, which is matched by exact case: wave gives music,
// Wave gives palette.
TEST(AmbientMode, UiModeFromTheMarkOrTheEngineMode) {
  struct Case {
    GroupState state;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {state("rainbow", {{"transport_ui_mode", "  Scene "}}), "scene"},
      {state("screen", {{"transport_ui_mode", "MUSIC"}}), "music"},
      {state("wave", {{"transport_ui_mode", "desk"}}), "music"},
      {state("wave", {{"transport_ui_mode", nullptr}}), "music"},
      {state("wave"), "music"},
      {state("rainbow"), "palette"},
      {state("Wave"), "palette"},
      {state("screen"), "screen"},
      {state(""), "screen"},
      {state("solid", Json::array({1, 2})), "palette"},
  };
  for (const Case& c : cases) EXPECT_EQ(ambient_ui_mode(&c.state), c.expected) << c.state.mode_params.dump();
  // A null state reads as screen, the same answer as an empty mode name.
  EXPECT_EQ(ambient_ui_mode(nullptr), "screen");
}

// Signatures other than controller music keep source and id at 0, even with the microphone flag
// set.
TEST(AmbientMode, SignaturePerUiModeAndAudioSource) {
  struct Case {
    const char* name;
    GroupState state;
    bool controller_mic;
    AmbientModeSignature expected;
  };
  // A wave state without a mark resolves to music, so these rows differ only in the id and the
  // flag.
  const auto music = [](Json id) { return state("wave", {{"music_mode_id", std::move(id)}}); };
  const std::vector<Case> cases = {
      {"screen", state("screen"), true, {AMBIENT_MODE_SCREEN, 0, 0}},
      {"palette", state("solid"), true, {AMBIENT_MODE_PALETTE, 0, 0}},
      {"scene", state("meteor", {{"transport_ui_mode", "scene"}}), false, {AMBIENT_MODE_SCENE, 0, 0}},
      {"music from the PC is streamed like the screen", music(5), false, {AMBIENT_MODE_SCREEN, 0, 0}},
      {"controller music, id 5", music(5), true, {AMBIENT_MODE_MUSIC, AMBIENT_AUDIO_SOURCE_CONTROLLER, 5}},
      {"id 20 clamps to 16", music(20), true, {AMBIENT_MODE_MUSIC, 0, 16}},
      {"id 0 clamps to 1", music(0), true, {AMBIENT_MODE_MUSIC, 0, 1}},
      {"fraction cut toward zero", music(7.9), true, {AMBIENT_MODE_MUSIC, 0, 7}},
      {"integer text", music(" 3 "), true, {AMBIENT_MODE_MUSIC, 0, 3}},
      {"unreadable id takes the default", music("abc"), true, {AMBIENT_MODE_MUSIC, 0, 1}},
      {"missing id", state("wave"), true, {AMBIENT_MODE_MUSIC, 0, 1}},
  };
  for (const Case& c : cases) {
    const AmbientModeSignature got = ambient_mode_signature(&c.state, c.controller_mic);
    EXPECT_EQ(got, c.expected) << c.name << ": " << got.mode << "," << got.music_source << "," << got.music_mode_id;
  }
}

}  // namespace
}  // namespace brilvane
