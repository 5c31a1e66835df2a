// The wave's parameter reading, silence gate, LED positions and style choice.
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "effect_test_support.h"
#include "engine/effects/wave.h"

namespace brilvane::effects {
namespace {

using testing::rows_of;
using Rows = std::vector<std::array<double, 3>>;

// A null audio pointer means no audio at all, which is different from a list of zeros: only the
// list can trigger the silence gate. Null params need a direct call to render_wave, since this
// helper takes a reference.
Rows wave_rows(int leds, double t, const BandSpectrum* audio, const ModeParams& params) {
  return rows_of(render_wave(leds, t, audio, &params));
}

// Zero and negative counts give no rows whatever the parameters hold, so the unreadable ones here
// must not cause a failure.
TEST(Wave, NoLedsGiveAnEmptyFrame) {
  const ModeParams bad = {{"sensitivity", "x"}, {"style", "strobe"}, {"color", {1}}};
  const BandSpectrum levels(32, 0.5f);
  EXPECT_EQ(testing::row_count(render_wave(0, 1.0, &levels, &bad)), 0u);
  EXPECT_EQ(testing::row_count(render_wave(-5, 1.0, nullptr, &bad)), 0u);
}

TEST(Wave, StyleNamesAreCaseInsensitiveButNotTrimmed) {
  const double t = 0.9;
  const auto styled = [&](const Json& style) { return wave_rows(20, t, nullptr, {{"style", style}}); };
  EXPECT_EQ(styled("SPECTRUM"), styled("spectrum"));
  EXPECT_EQ(styled("Strobe"), styled("strobe"));
  const Rows flow = styled("flow");
  EXPECT_EQ(rows_of(render_wave(20, t, nullptr, nullptr)), flow);
  // An unknown name, a non-string and null all fall back to flow. The leading space in the first
  // one keeps it from matching spectrum.
  for (const Json& other : {Json(" spectrum"), Json("FLOW"), Json(""), Json("rainbow"), Json(3), Json(nullptr)}) {
    EXPECT_EQ(styled(other), flow) << other;
  }
  // These guard the checks above, which would also pass if the style had no effect on the rows.
  EXPECT_NE(styled("spectrum"), flow);
  EXPECT_NE(styled("pulse"), flow);
}

// The gate blackens the strip in all four styles when levels are present but silent. Turning
// audio_reactive off or passing no levels bypasses it, so the animation goes on.
TEST(Wave, SilenceGate) {
  const BandSpectrum quiet(32, 0.0f);
  const Rows black(10, {0, 0, 0});
  for (const char* style : {"flow", "spectrum", "strobe", "pulse"}) {
    EXPECT_EQ(wave_rows(10, 0.5, &quiet, {{"style", style}}), black) << style;
    EXPECT_NE(wave_rows(10, 0.5, &quiet, {{"style", style}, {"audio_reactive", false}}), black) << style;
    EXPECT_NE(wave_rows(10, 0.5, nullptr, {{"style", style}}), black) << style;
  }
  // The gated result has its own frame type, LedFrame, so code that reads the variant has to
  // handle it next to the row types of the styles.
  EXPECT_TRUE(std::holds_alternative<LedFrame>(render_wave(10, 0.5, &quiet, nullptr)));
  // A peak of 0 is not below a floor of 0, so this setting switches the gate off.
  EXPECT_NE(wave_rows(10, 0.5, &quiet, {{"silence_floor", 0}}), black);
  // An empty level array is still audio: silent unless the floor is 0.
  const BandSpectrum none;
  EXPECT_EQ(wave_rows(10, 0.5, &none, {{"style", "spectrum"}}), black);
  EXPECT_NE(wave_rows(10, 0.5, &none, {{"style", "spectrum"}, {"silence_floor", 0}}), black);
}

TEST(Wave, SilenceGateUsesTheUnscaledPeakAndAStrictComparison) {
  const Rows black(4, {0, 0, 0});
  // Scaled levels 0.05 * 0.196 lie below the floor, the unscaled peak 0.05 does not.
  const BandSpectrum faint(32, 0.05f);
  // The f suffix gives the floor exactly the value of the levels, so this line tests equality: a
  // peak equal to the floor passes, and only a lower one is silent.
  EXPECT_NE(wave_rows(4, 0.0, &faint, {{"sensitivity", 0.2}, {"silence_floor", 0.05f}}), black);
  EXPECT_EQ(wave_rows(4, 0.0, &faint, {{"sensitivity", 0.2}, {"silence_floor", 0.06}}), black);
  // The floor is at most 0.2.
  const BandSpectrum mild(32, 0.3f);
  // Both peaks lie below the requested 0.5. With the floor held at 0.2, 0.3 passes and 0.15 is
  // gated, so the pair pins the limit between them.
  EXPECT_NE(wave_rows(4, 0.0, &mild, {{"sensitivity", 0.2}, {"silence_floor", 0.5}}), black);
  const BandSpectrum low(32, 0.15f);
  EXPECT_EQ(wave_rows(4, 0.0, &low, {{"sensitivity", 0.2}, {"silence_floor", 0.5}}), black);
}

TEST(Wave, UnreadableParametersTakeTheirDefaults) {
  // 0.4 is above 0.2, the highest floor the gate can use, so no style goes black and hides the
  // effect of a parameter.
  const BandSpectrum levels(32, 0.4f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const char* style : {"flow", "spectrum", "strobe", "pulse"}) {
    const Rows reference = wave_rows(16, 1.3, &levels, {{"style", style}});
    const ModeParams junk = {{"style", style},          {"sensitivity", "loud"},  {"motion", nullptr},
                             {"gain", {1}},             {"intensity_scale", "1.5"}, {"silence_floor", "0.1"},
                             {"threshold", "x"},        {"strobe_rate", "3"},     {"audio_reactive", true},
                             {"color", "none"}};
    EXPECT_EQ(wave_rows(16, 1.3, &levels, junk), reference) << style;
    const ModeParams numeric_text = {{"style", style}, {"sensitivity", "1.0"}, {"motion", "4"}, {"gain", "1"}};
    EXPECT_EQ(wave_rows(16, 1.3, &levels, numeric_text), reference) << style;
    // Refusing unreadable text is not enough: nan arrives as a number, and inf and nan as text can
    // parse to one, so the value must also be finite to be used.
    const ModeParams not_finite = {{"style", style}, {"sensitivity", nan}, {"gain", "inf"}, {"motion", "nan"}};
    EXPECT_EQ(wave_rows(16, 1.3, &levels, not_finite), reference) << style;
  }
}

TEST(Wave, IntensityScaleDefaultsToTheDerivedSensitivity) {
  // The spectrum's final factor shows the intensity scale: with sensitivity 3.0 it is clamped to 2.2.
  const auto spectrum = [](const ModeParams& extra) {
    ModeParams p = extra;
    p["style"] = "spectrum";
    return wave_rows(6, 0.4, nullptr, p);
  };
  // The derived scale is 0.98 times the sensitivity: 3.0 gives 2.94, which is cut to 2.2. Both
  // sides share the sensitivity, so only the intensity scale can make them differ.
  EXPECT_EQ(spectrum({{"sensitivity", 3.0}}), spectrum({{"sensitivity", 3.0}, {"intensity_scale", 2.2}}));
  EXPECT_EQ(spectrum({{"sensitivity", 0.1}}), spectrum({{"sensitivity", 0.1}, {"intensity_scale", 0.35}}));
  EXPECT_EQ(spectrum(ModeParams::object()), spectrum({{"intensity_scale", 0.98}}));
  EXPECT_EQ(spectrum({{"intensity_scale", 9}}), spectrum({{"intensity_scale", 2.2}}));
}

TEST(Wave, MotionAndGainBounds) {
  const auto pulse = [](const ModeParams& extra) {
    ModeParams p = extra;
    p["style"] = "pulse";
    return wave_rows(9, 2.1, nullptr, p);
  };
  EXPECT_EQ(pulse({{"motion", 0}}), pulse({{"motion", 1.0}}));  // both give speed_mult 0.4
  EXPECT_EQ(pulse({{"motion", 20}}), pulse({{"motion", 11.16}}));  // speed_mult 3.6
  // Zero gain acts as the lower bound 0.4, so it does not turn the strip off.
  EXPECT_EQ(pulse({{"gain", 0}}), pulse({{"gain", 0.4}}));
}

TEST(Wave, LedPositionsSpanZeroToTwoPi) {
  // Strobe at t = 0 without audio: each LED's row is the colour times 0.21 times its ripple
  // 0.78 + 0.22 * (0.5 + 0.5 * sin(2.2 x)); the ripple reveals x.
  const ModeParams p = {{"style", "strobe"}, {"color", {255, 255, 255}}};
  const Rows rows = wave_rows(5, 0.0, nullptr, p);
  // Both ends are included, so five LEDs are 2 pi / 4 apart. The positions are rounded to float
  // here because the comparison below allows only a few double rounding steps, far less than a
  // float rounding error.
  const float step = static_cast<float>(std::numbers::pi / 2);
  const std::vector<float> x = {0.0f, step, static_cast<float>(std::numbers::pi), static_cast<float>(3 * std::numbers::pi / 2),
                                static_cast<float>(2 * std::numbers::pi)};
  for (size_t i = 0; i < x.size(); ++i) {
    // LED 0 has sin 0 and ripple 0.89, giving 47.66. LED 1 has sin(1.1 pi) = -0.309 and ripple
    // 0.856, giving 45.84.
    const float ripple = 0.78f + 0.22f * (0.5f + 0.5f * std::sin(x[i] * 2.2f));
    EXPECT_DOUBLE_EQ(rows[i][0], 255.0 * 0.21 * ripple) << i;
  }
}

}  // namespace
}  // namespace brilvane::effects
