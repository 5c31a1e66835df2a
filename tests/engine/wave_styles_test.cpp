// Worked values of the wave's four styles.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "effect_test_support.h"
#include "engine/effects/wave.h"

namespace brilvane::effects {
namespace {

using testing::expect_row_near;
using testing::finished;
using testing::rows_of;
using Row = std::array<double, 3>;

EffectFrame wave(int leds, double t, const BandSpectrum* audio, const ModeParams& params) {
  return render_wave(leds, t, audio, &params);
}

// 32 levels of which the first six (the low range) are 1.0.
BandSpectrum bass_only() {
  BandSpectrum levels(32, 0.0f);
  std::fill(levels.begin(), levels.begin() + 6, 1.0f);
  return levels;
}

TEST(WaveSpectrum, SyntheticSpectrumAtTimeZero) {
  const EffectFrame frame = wave(38, 0.0, nullptr, {{"style", "spectrum"}});
  ASSERT_TRUE(std::holds_alternative<DoubleRows>(frame));
  expect_row_near(rows_of(frame)[0], {191.55, 9.30, 9.30}, 0.01);
  EXPECT_EQ(finished(frame)[0], (Rgb{191, 9, 9}));
}

TEST(WaveSpectrum, SyntheticSpectrumMovesWithoutAudio) {
  EXPECT_NE(rows_of(wave(20, 0.0, nullptr, {{"style", "spectrum"}})),
            rows_of(wave(20, 0.5, nullptr, {{"style", "spectrum"}})));
}

TEST(WaveSpectrum, MeasuredLevelsSetBrightness) {
  // One band: every LED shows band 0 with one hue. A silent band keeps the floor value 0.06 plus
  // flicker; a full band reaches the 0.88 cap.
  const BandSpectrum full = {2.0f};
  const BandSpectrum dark = {-1.0f};
  const ModeParams p = {{"style", "spectrum"}, {"audio_reactive", false}};
  const auto bright = rows_of(wave(6, 0.0, &full, p));
  const auto dim = rows_of(wave(6, 0.0, &dark, p));
  for (size_t i = 1; i < bright.size(); ++i) EXPECT_EQ(bright[i], bright[0]);
  // Hue 0 (red) at t = 0: red carries v * 255 * final factor 1.0136.
  EXPECT_NEAR(bright[0][0], 0.88 * 255 * (0.7 + 0.32 * 0.98), 1e-3);
  // v = 0.06 + (0.05 + 0.04 * 0.98) * flicker, flicker 0.5 at t = 0 for band 0.
  EXPECT_NEAR(dim[0][0], (0.06 + (0.05 + 0.04 * 0.98) * 0.5) * 255 * (0.7 + 0.32 * 0.98), 1e-3);
}

TEST(WaveSpectrum, BaseColourTintsTheRainbow) {
  const BandSpectrum full = {1.0f, 1.0f};
  const ModeParams plain = {{"style", "spectrum"}, {"sensitivity", 1.0 / 0.98 + 1e-9}};
  ModeParams tinted = plain;
  tinted["color"] = {255, 0, 0};
  const Row a = rows_of(wave(2, 0.0, &full, plain))[0];
  const Row b = rows_of(wave(2, 0.0, &full, tinted))[0];
  const double finish = 0.7 + 0.32 * 1.0;
  // tint (1, 0.3, 0.3) and boost 1: red gains 0.22 * 255 = 56.1 before the final factor.
  EXPECT_NEAR(b[0], a[0] + 56.1 * finish, 1e-3);
  EXPECT_NEAR(b[1], a[1] * 0.3, 1e-3);
  EXPECT_NEAR(b[2], a[2] * 0.3, 1e-3);
}

TEST(WaveSpectrum, HighGainIsReturnedUnclamped) {
  const BandSpectrum full(32, 1.0f);
  const auto rows = rows_of(wave(8, 0.0, &full, {{"style", "spectrum"}, {"gain", 3.0}, {"intensity_scale", 2.2}}));
  EXPECT_GT(rows[0][0], 255.0);
}

TEST(WaveStrobe, BeatAndGateSetTheLevel) {
  const ModeParams strobe = {{"style", "strobe"}};
  const EffectFrame frame = wave(3, 0.0, nullptr, strobe);
  ASSERT_TRUE(std::holds_alternative<DoubleRows>(frame));
  expect_row_near(rows_of(frame)[0], {47.6595, 20.5590, 7.4760}, 1e-3);
  EXPECT_EQ(finished(frame)[0], (Rgb{47, 20, 7}));

  const double ripple0 = 0.8899999856948853;  // the ripple of LED 0 at t = 0
  const auto red0 = [&](const BandSpectrum* audio, const ModeParams& extra, double t = 0.0) {
    ModeParams p = extra;
    p["style"] = "strobe";
    p["audio_reactive"] = false;
    return rows_of(wave(1, t, audio, p))[0][0];
  };
  // Full beat at t = pi/14: level 0.32 (the ripple differs there, so compare the ratio to green).
  const double t_peak = std::numbers::pi / 14;
  EXPECT_NEAR(red0(nullptr, {{"color", {100, 100, 100}}}, t_peak) /
                  (0.78 + 0.22 * (0.5 + 0.5 * std::sin(1.4 * t_peak))) / 100.0,
              0.32, 1e-6);
  // low 1.0 opens the gate fully: level 0.21 + 0.56.
  const BandSpectrum bass = bass_only();
  EXPECT_NEAR(red0(&bass, {{"sensitivity", 1.0 / 0.98}}), 255 * 0.77 * ripple0, 1e-6);
  // A threshold below every level lifts the strip without sound; numeric text is read.
  EXPECT_NEAR(red0(nullptr, {{"threshold", -0.5}}), 255 * (0.21 + 0.56 / 3) * ripple0, 1e-6);
  EXPECT_NEAR(red0(nullptr, {{"threshold", "-0.5"}}), 255 * (0.21 + 0.56 / 3) * ripple0, 1e-6);
  // From 1.2 upwards the gate never opens.
  EXPECT_NEAR(red0(&bass, {{"sensitivity", 3.0}, {"threshold", 1.2}}), 255 * 0.21 * ripple0, 1e-6);
}

TEST(WaveStrobe, RateIsBounded) {
  const auto frame = [](const Json& rate) {
    return rows_of(wave(5, 0.33, nullptr, {{"style", "strobe"}, {"strobe_rate", rate}}));
  };
  EXPECT_EQ(frame(0.5), frame(1.0));
  EXPECT_EQ(frame(0), frame(1.0));
  EXPECT_EQ(frame(20), frame(8.0));
  EXPECT_EQ(frame("3"), frame(7.0));
}

TEST(WavePulse, BreathingLevelShapedByTheTravellingWave) {
  const EffectFrame frame = wave(3, 0.0, nullptr, {{"style", "pulse"}});
  ASSERT_TRUE(std::holds_alternative<DoubleRows>(frame));
  expect_row_near(rows_of(frame)[0], {42.2188, 9.9338, 29.8015}, 1e-3);
  EXPECT_EQ(finished(frame)[0], (Rgb{42, 9, 29}));
  // Full energy raises the level factor from 0.42 to 0.924.
  const BandSpectrum loud(32, 1.0f);
  const auto rows = rows_of(wave(1, 0.0, &loud, {{"style", "pulse"}, {"sensitivity", 1.2 / 0.98}}));
  EXPECT_NEAR(rows[0][0], 42.2188 / 0.42 * 0.924, 1e-3);
}

// Strobe and pulse read their own colour: the first three numbers, or the style's default.
TEST(WaveStrobeAndPulse, ColourReading) {
  struct Case {
    const char* style;
    Row fallback;
  };
  for (const Case& c : {Case{"strobe", {255, 110, 40}}, Case{"pulse", {255, 60, 180}}}) {
    const auto colour_of = [&](const Json& color) {
      ModeParams p = {{"style", c.style}, {"color", color}};
      const Row row = rows_of(wave(1, 0.0, nullptr, p))[0];
      const Row unit = rows_of(wave(1, 0.0, nullptr, {{"style", c.style}, {"color", {1, 1, 1}}}))[0];
      return Row{row[0] / unit[0], row[1] / unit[1], row[2] / unit[2]};
    };
    expect_row_near(colour_of({300, -20, 12.5}), {255.0, 0.0, 12.5}, 1e-9);
    expect_row_near(colour_of({10, 20, 30, 40}), {10, 20, 30}, 1e-9);
    for (const Json& bad : {Json{10, 20}, Json(nullptr), Json("red"), Json{"a", "b", "c"}}) {
      expect_row_near(colour_of(bad), c.fallback, 1e-9);
    }
  }
}

TEST(WaveFlow, PaletteFormWithoutColour) {
  const EffectFrame frame = wave(4, 0.0, nullptr, ModeParams::object());
  ASSERT_TRUE(std::holds_alternative<FloatRows>(frame));
  EXPECT_EQ(rows_of(frame)[0], (Row{47.5, 32.5, 167.5}));
  EXPECT_EQ(finished(frame)[0], (Rgb{47, 32, 167}));
  // Strong bass with gain 3 drives red far past 255; the engine clamps it later.
  const BandSpectrum bass = bass_only();
  double red_peak = 0.0;
  for (const auto& row : rows_of(wave(60, 0.0, &bass, {{"gain", 3.0}, {"sensitivity", 1.2 / 0.98}}))) {
    red_peak = std::max(red_peak, row[0]);
  }
  EXPECT_GT(red_peak, 800.0);
  EXPECT_LE(red_peak, 861.0 + 1e-3);
}

TEST(WaveFlow, ColourFormBlendsWithTheRotatedColour) {
  const EffectFrame frame = wave(4, 0.0, nullptr, {{"color", {255, 0, 0}}});
  ASSERT_TRUE(std::holds_alternative<DoubleRows>(frame));
  expect_row_near(rows_of(frame)[0], {52.54, 48.56, 0.0}, 0.01);
  EXPECT_EQ(finished(frame)[0], (Rgb{52, 48, 0}));
  for (const auto& row : rows_of(wave(9, 1.1, nullptr, {{"color", {90, 90, 90}}}))) {
    EXPECT_EQ(row[0], row[1]);
    EXPECT_EQ(row[1], row[2]);
  }
  for (const auto& row : rows_of(wave(9, 1.1, nullptr, {{"color", {0, 0, 0}}}))) EXPECT_EQ(row, (Row{0, 0, 0}));
  // An unreadable colour means no colour: the palette form.
  EXPECT_TRUE(std::holds_alternative<FloatRows>(wave(4, 0.0, nullptr, {{"color", {1, 2}}})));
}

TEST(WaveFlow, FrozenTimeStillFollowsTheAudio) {
  const BandSpectrum quiet(32, 0.1f);
  const BandSpectrum loud(32, 0.9f);
  EXPECT_NE(rows_of(wave(10, 4.0, &quiet, ModeParams::object())), rows_of(wave(10, 4.0, &loud, ModeParams::object())));
}

}  // namespace
}  // namespace brilvane::effects
