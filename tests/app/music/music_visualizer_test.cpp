/*
 * Exercises the visualizer's three outputs: RGB frames, level bars for the controller, and the
 * preview built from those bars. Each test renders through a MusicVisualizer driven by a fake
 * clock that moves only when a test advances it, so repeated renders otherwise share one instant.
 * Envelope and levels carry over from frame to frame inside a visualizer, so expected numbers
 * depend on how many frames came before. Tables that need a clean start therefore build a new
 * visualizer per case. Hooks stand in for the analyser's settings, the trace sink and the layout
 * mapping.
 */
#include "app/music/music_visualizer.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_clock.h"

namespace brilvane {
namespace {

GroupState music_group(Json params, double brightness = 1.0) {
  GroupState state;
  state.mode = "wave";
  state.brightness = brightness;
  state.mode_params = std::move(params);
  return state;
}

const std::vector<float> kFullBands(32, 1.0f);

class MusicVisualizerTest : public ::testing::Test {
 protected:
  // The visualizer shares the fixture's clock, so advancing it after construction still changes
  // the time that later renders see.
  MusicVisualizer make(MusicVisualizerHooks hooks = {}) { return MusicVisualizer(clock, std::move(hooks)); }
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>(10.0);
};

// Read backwards through 0.26 + 0.08 * intensity, the expected envelopes give the rules: 0.42 is
// the default intensity 2.0, 0.50 shows 5.0 cut to 3.0, and 0.30 shows 0.1 raised to 0.5. Text
// that parses counts as a number (2.5 gives 0.46). Text that does not parse falls through to the
// analyser, and an analyser that throws leaves the default.
TEST_F(MusicVisualizerTest, RhythmParametersComeFromParamsThenTheAnalyserThenDefaults) {
  const struct {
    Json params;
    std::function<Json()> settings;
    double first_envelope;  // min(1, 0.26 + 0.08 * intensity)
  } cases[] = {
      {Json::object(), nullptr, 0.42},
      {{{"music_intensity", 5.0}}, nullptr, 0.50},
      {{{"music_intensity", 0.1}}, nullptr, 0.30},
      {Json::object(), [] { return Json{{"music_intensity", 3.0}}; }, 0.50},
      {{{"music_intensity", 0.5}}, [] { return Json{{"music_intensity", 3.0}}; }, 0.30},
      {Json::object(), []() -> Json { throw std::runtime_error("analyser gone"); }, 0.42},
      {{{"music_intensity", "abc"}}, [] { return Json{{"music_intensity", 3.0}}; }, 0.50},
      {{{"music_intensity", nullptr}}, nullptr, 0.42},
      {{{"music_intensity", "2.5"}}, nullptr, 0.46},
  };
  for (const auto& c : cases) {
    // The expected value belongs to the first frame only, so no case may inherit an envelope from
    // the one before.
    MusicVisualizer visualizer = make({.capture_settings = c.settings});
    visualizer._render_ambient_music_rgb_frame(kFullBands, music_group(c.params));
    EXPECT_NEAR(visualizer.rhythm().envelope(), c.first_envelope, 1e-12) << c.params.dump();
  }
}

// Reports are limited per bad value, not per frame: five frames with two unreadable parameters
// give two lines, and a different unreadable music_decay adds a third.
TEST_F(MusicVisualizerTest, UnreadableParameterIsReportedOnceAndNeverFailsTheFrame) {
  std::vector<std::string> lines;
  MusicVisualizer visualizer = make({.trace = [&](const std::string& line) { lines.push_back(line); }});
  const GroupState bad = music_group({{"music_decay", "slow"}, {"color", {"r", 0, 0}}});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(visualizer._render_ambient_music_rgb_frame(kFullBands, bad).size(), 38u);
  EXPECT_EQ(lines.size(), 2u);
  visualizer._render_ambient_music_rgb_frame(kFullBands, music_group({{"music_decay", "slower"}}));
  EXPECT_EQ(lines.size(), 3u);
}

// No bands, zero bands and NaN bands all count as silence. One visualizer takes all three in turn,
// so a NaN that leaked into the envelope would still show in the final check.
TEST_F(MusicVisualizerTest, SilenceFromTheStartStaysBlack) {
  MusicVisualizer visualizer = make();
  for (const std::vector<float>& bands : {std::vector<float>{}, std::vector<float>(32, 0.0f),
                                          std::vector<float>(32, std::numeric_limits<float>::quiet_NaN())}) {
    const LedFrame frame = visualizer._render_ambient_music_rgb_frame(bands, music_group(Json::object()));
    EXPECT_EQ(frame, LedFrame(38)) << bands.size();
  }
  EXPECT_EQ(visualizer.rhythm().envelope(), 0.0);
}

// Ten frames, a third of a second, must bring more than 30 of the 38 LEDs above 100 in red. Then
// 200 frames without bands, about 6.7 seconds, must reach exact black and not merely a dim
// remainder.
TEST_F(MusicVisualizerTest, LoudMusicLightsTheStripAndFadesInSilence) {
  MusicVisualizer visualizer = make();
  const GroupState group = music_group({{"style", "Pulse"}, {"spread", "mirror"}, {"color", {255, 0, 0}}});
  LedFrame frame;
  for (int i = 0; i < 10; ++i) {
    clock->advance(1.0 / 30);
    frame = visualizer._render_ambient_music_rgb_frame(kFullBands, group);
  }
  int lit = 0;
  for (const Rgb& px : frame) lit += px.r > 100 ? 1 : 0;
  EXPECT_GT(lit, 30);
  for (int i = 0; i < 200; ++i) {
    clock->advance(1.0 / 30);
    frame = visualizer._render_ambient_music_rgb_frame({}, group);
  }
  EXPECT_EQ(frame, LedFrame(38));
}

// Negative brightness behaves like 0 and 2.0 like 1. The bound of 3 covers 0.01, since 0.01 * 255
// = 2.55 rounds up to it.
TEST_F(MusicVisualizerTest, BrightnessIsClampedAndNotANumberReadsAsFull) {
  const struct {
    double brightness;
    int max_channel_at_most;
  } cases[] = {{0.0, 3}, {-2.0, 3}, {0.01, 3}, {2.0, 255}, {std::numeric_limits<double>::quiet_NaN(), 255}};
  for (const auto& c : cases) {
    MusicVisualizer visualizer = make();
    LedFrame frame;
    for (int i = 0; i < 20; ++i) {
      frame = visualizer._render_ambient_music_rgb_frame(kFullBands, music_group(Json::object(), c.brightness));
    }
    int max_channel = 0;
    for (const Rgb& px : frame) max_channel = std::max({max_channel, int{px.r}, int{px.g}, int{px.b}});
    EXPECT_LE(max_channel, c.max_channel_at_most) << c.brightness;
    // Dim cases may be fully black, so their lower bound of -1 always holds; full brightness has
    // to exceed 100.
    EXPECT_GT(max_channel, c.max_channel_at_most == 3 ? -1 : 100) << c.brightness;
  }
}

// The clock jumps 7,776,000 seconds, so phases computed from absolute time work with large
// numbers. Only the frame size is checked, over all twelve pairs of style and spread.
TEST_F(MusicVisualizerTest, FramesStayValidAfterLongUptime) {
  MusicVisualizer visualizer = make();
  clock->advance(90.0 * 24 * 3600);
  for (const char* style : {"flow", "pulse", "strobe", "spectrum"}) {
    for (const char* spread : {"split", "pingpong", "rtl"}) {
      const LedFrame frame =
          visualizer._render_ambient_music_rgb_frame(kFullBands, music_group({{"style", style}, {"spread", spread}}));
      EXPECT_EQ(frame.size(), 38u);
    }
  }
}

// The word is matched whole after trimming and ignoring case, so "controller-mic" and "mic 2" do
// not count. Null parameters read like an empty object.
TEST_F(MusicVisualizerTest, ControllerMicrophoneWords) {
  const struct {
    Json params;
    bool uses_mic;
  } cases[] = {
      {Json::object(), false},
      {{{"audio_source", ""}}, false},
      {{{"audio_source", "pc"}}, false},
      {{{"audio_source", nullptr}}, false},
      {{{"audio_source", "  CONTROLLER_MIC "}}, true},
      {{{"audio_source", "mcu"}}, true},
      {{{"audio_source", "Controller"}}, true},
      {{{"audio_source", "mic"}}, true},
      {{{"audio_source", "controller-mic"}}, false},
      {{{"audio_source", "mic 2"}}, false},
      {Json(nullptr), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MusicVisualizer::_ambient_music_uses_controller_mic(music_group(c.params)), c.uses_mic) << c.params.dump();
  }
}

// The expected colours fit level * max(0.18, channel), rounded: for 90, 205, 255 at level 200, 90
// / 255 * 200 = 70.6 gives 71. The 0.18 floor keeps black visible as 36, yet at level 1 it rounds
// to 0. Components of 0.5 are read as fractions, 510 is cut to full and a fourth component is
// ignored. A colour that is too short or unreadable becomes white.
TEST_F(MusicVisualizerTest, PreviewTintFromTheGroupColour) {
  const struct {
    Json color;
    uint8_t level;
    Rgb expected;
  } cases[] = {
      {{255, 0, 0}, 100, {100, 18, 18}},
      {{255, 0, 0}, 1, {1, 0, 0}},
      {{90, 205, 255}, 200, {71, 161, 200}},
      {{0, 0, 0}, 200, {36, 36, 36}},
      {{0.5, 0.5, 0.5}, 200, {100, 100, 100}},
      {{510, 0, 0, 9}, 200, {200, 36, 36}},
      {{255, 0}, 200, {200, 200, 200}},
      {"red", 200, {200, 200, 200}},
      {{"x", 0, 0}, 200, {200, 200, 200}},
      {nullptr, 200, {200, 200, 200}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> levels{c.level};
    const LedFrame frame = MusicVisualizer::_music_levels_to_preview_frame(levels, music_group({{"color", c.color}}));
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0], c.expected) << c.color.dump() << " level " << int{c.level};
  }
}

TEST_F(MusicVisualizerTest, LevelBarsAreLaidOntoTheLayoutAndPreviewed) {
  // A three-edge installation: 26 pixels carry the levels, the rest stay dark.
  MusicVisualizer visualizer = make({.map_levels_for_layout = [](std::span<const uint8_t> levels) {
    std::vector<uint8_t> mapped(levels.begin(), levels.end());
    // Needs at least 26 levels; the strip's 38 satisfy that.
    std::fill(mapped.begin() + 26, mapped.end(), 0);
    return mapped;
  }});
  const GroupState group = music_group({{"color", {255, 0, 0}}});
  std::vector<uint8_t> out;
  for (int i = 0; i < 3; ++i) out = visualizer._render_ambient_audio_levels(kFullBands, group);
  ASSERT_EQ(out.size(), 38u);
  EXPECT_EQ(out[0], 60);
  EXPECT_EQ(out[30], 0);
  const std::optional<LedFrame> preview = visualizer.get_latest_music_preview_frame(1.2);
  ASSERT_TRUE(preview);
  // The preview tints the mapped levels: red keeps 60 and the other channels get 60 * 0.18 = 10.8,
  // rounded to 11. LED 30, darkened by the mapping, stays black.
  EXPECT_EQ((*preview)[0], (Rgb{60, 11, 11}));
  EXPECT_EQ((*preview)[30], Rgb{});
}

TEST_F(MusicVisualizerTest, TwoGroupsShareOneLevelState) {
  MusicVisualizer visualizer = make();
  visualizer._render_ambient_audio_levels(kFullBands, music_group(Json::object()));
  // Continues from 20: 20 + (104.55 - 20) * 0.2 = 36.9; a fresh state would read 21.
  EXPECT_EQ(visualizer._render_ambient_audio_levels(kFullBands, music_group(Json::object(), 0.5))[0], 37);
}

}  // namespace
}  // namespace brilvane
