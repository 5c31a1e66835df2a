/*
 * Checks the rainbow effect and the arithmetic beneath it. Without a usable palette, rendering
 * sweeps hues through the HSV conversion and yields rows of doubles; with one, it looks up or
 * blends palette rows and yields 8-bit colours. The type held by the returned frame therefore
 * shows which path ran, and several tests rely on that. Both paths derive an LED's position from
 * its index, the time, the speed, the density and the offset, wrapped by the floored modulo tested
 * at the end.
 */
#include <gtest/gtest.h>

#include "effect_test_support.h"
#include "engine/effects/float_math.h"
#include "engine/effects/rainbow.h"

namespace brilvane::effects {
namespace {

using testing::finished;
using testing::rows_of;
using Rows = std::vector<std::array<double, 3>>;

// A count of zero or below must end in a frame with no rows, even with a valid palette at hand.
TEST(Rainbow, NoLedsGiveAnEmptyFrame) {
  const ModeParams palette = {{"palette_colors", {{255, 0, 0}}}};
  for (int leds : {0, -4}) {
    const EffectFrame frame = render_rainbow(leds, 1.0, &palette);
    EXPECT_TRUE(std::holds_alternative<LedFrame>(frame));
    EXPECT_EQ(testing::row_count(frame), 0u);
  }
}

// Six LEDs lie 1/6 turn apart, so each lands on a pure or evenly mixed colour: red, yellow, green,
// cyan, blue, magenta. At time zero the first LED has hue 0 whatever the count.
TEST(Rainbow, HueSweepAtTimeZero) {
  const EffectFrame frame = render_rainbow(6, 0.0);
  ASSERT_TRUE(std::holds_alternative<DoubleRows>(frame));
  EXPECT_EQ(rows_of(frame),
            (Rows{{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}}));
  for (int leds : {1, 7, 300}) EXPECT_EQ(rows_of(render_rainbow(leds, 0.0))[0], (std::array<double, 3>{255, 0, 0}));
}

TEST(Rainbow, SaturationValueAndDensityAreBounded) {
  // 255 * 0.5 stays 127.5 because the hue sweep does not cut its channels to whole numbers.
  const ModeParams half = {{"value", 0.5}};
  EXPECT_EQ(rows_of(render_rainbow(4, 0.0, &half))[0], (std::array<double, 3>{127.5, 0.0, 0.0}));
  // Without saturation, hue has no influence and all three channels equal the value.
  const ModeParams grey = {{"saturation", 0}, {"value", 0.5}};
  for (const auto& row : rows_of(render_rainbow(5, 0.3, &grey))) EXPECT_EQ(row, (std::array<double, 3>{127.5, 127.5, 127.5}));

  // Renders both settings at a nonzero time, where differences in speed or density would show, and
  // prints the first on a mismatch.
  const auto same = [](const ModeParams& a, const ModeParams& b) {
    EXPECT_EQ(rows_of(render_rainbow(16, 1.7, &a)), rows_of(render_rainbow(16, 1.7, &b))) << a;
  };
  same({{"saturation", 3}}, {{"saturation", 1}});
  same({{"value", -1}}, {{"value", 0}});
  // Zero and negative densities are raised to the lower limit of 0.05, so neither stops nor
  // reverses the pattern.
  same({{"density", 0}}, {{"density", 0.05}});
  same({{"density", -2}}, {{"density", 0.05}});
  // Text, null and an array are not numbers, so each setting falls back to its default, as if the
  // parameters were empty.
  same({{"hue_speed", "slow"}, {"density", nullptr}, {"value", {1}}}, ModeParams::object());
}

TEST(Rainbow, OffsetWrapsAndNegativeDriftMovesTowardTheEnd) {
  const auto at = [](double offset) {
    const ModeParams p = {{"hue_offset", offset}};
    return finished(render_rainbow(4, 0.0, &p));
  };
  EXPECT_EQ(at(1.25), at(0.25));
  EXPECT_EQ(at(-0.25), at(0.75));
  // 100 LEDs drifting at -0.01 turns per second move one LED per second toward the last LED.
  const ModeParams slow = {{"hue_speed", -0.01}};
  const Rows before = rows_of(render_rainbow(100, 0.0, &slow));
  const Rows after = rows_of(render_rainbow(100, 1.0, &slow));
  // LED k + 1 has hue (k + 1) / 100 - 0.01 after one second, which is the k / 100 that LED k had
  // before. The tolerance absorbs rounding in the hue arithmetic.
  for (size_t k = 0; k + 1 < before.size(); ++k) testing::expect_row_near(after[k + 1], before[k], 1e-3);
}

TEST(Rainbow, PaletteStepsAndBlends) {
  const Json red_blue = {{255, 0, 0}, {0, 0, 255}};
  // Speed 0 cancels the time of 3.0, so the four LEDs sit at 0, 0.25, 0.5 and 0.75. Over two rows
  // that is 0, 0.5, 1 and 1.5, and stepping drops the fraction: rows 0, 0, 1, 1.
  const ModeParams stepped = {{"palette_colors", red_blue}, {"palette_step", true}, {"hue_speed", 0.0}};
  // Without stepping the fraction blends neighbouring rows. LED 1 is half red and half blue, 127.5
  // cut to 127, and LED 3 blends blue back into red because the palette is cyclic.
  const ModeParams smooth = {{"palette_colors", red_blue}, {"hue_speed", 0.0}};
  EXPECT_EQ(std::get<LedFrame>(render_rainbow(4, 3.0, &stepped)),
            (LedFrame{{255, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 0, 255}}));
  EXPECT_EQ(std::get<LedFrame>(render_rainbow(4, 3.0, &smooth)),
            (LedFrame{{255, 0, 0}, {127, 0, 127}, {0, 0, 255}, {127, 0, 127}}));
  // value scales the palette before the 8-bit cut
  ModeParams dim = smooth;
  dim["value"] = 0.5;
  EXPECT_EQ(std::get<LedFrame>(render_rainbow(4, 3.0, &dim))[1], (Rgb{63, 0, 63}));
}

TEST(Rainbow, SteppedPositionOfExactlyOneTakesTheLastRow) {
  // A tiny negative sum wraps to exactly 1.0 in 32 bits.
  const ModeParams p = {{"palette_colors", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
                        {"palette_step", true},
                        {"hue_speed", 0.0},
                        {"hue_offset", -1e-9}};
  // Position 1.0 times three rows gives index 3, one past the end. It must be held at the last
  // row; wrapping to the first would give 1, 1, 1.
  EXPECT_EQ(std::get<LedFrame>(render_rainbow(3, 0.0, &p))[0], (Rgb{3, 3, 3}));
}

// One colour leaves nothing to move or blend, so it is only limited to a byte: 300 becomes 255, -5
// becomes 0 and 12.7 becomes 12. The value of 0.1 does not dim it.
TEST(Rainbow, SingleColourPaletteIgnoresTimeAndValue) {
  const ModeParams p = {{"palette_colors", {{300, -5, 12.7}}}, {"value", 0.1}, {"density", 7}};
  for (double t : {0.0, 5.5}) EXPECT_EQ(std::get<LedFrame>(render_rainbow(3, t, &p)), LedFrame(3, Rgb{255, 0, 12}));
}

TEST(Rainbow, ExtraNumbersPerRowAreIgnored) {
  const ModeParams p = {{"palette_colors", {{10, 20, 30, 99}, {40, 50, 60, 99}}}, {"palette_step", true}, {"hue_speed", 0}};
  EXPECT_EQ(std::get<LedFrame>(render_rainbow(2, 0.0, &p)), (LedFrame{{10, 20, 30}, {40, 50, 60}}));
}

// A palette is accepted or refused as a whole: one short row, one non-numeric entry or one level
// of nesting too many discards the good rows as well. The type check proves that the sweep path
// ran.
TEST(Rainbow, MalformedPalettesRenderTheHueSweep) {
  const Rows sweep = rows_of(render_rainbow(8, 0.4));
  for (const Json& palette : {Json{{1, 2}, {3, 4}}, Json{1, 2, 3}, Json::array(), Json("red"),
                              Json{{"a", 1}}, Json{{1, 2, 3}, {4, 5}}, Json{{1, 2, 3}, 4},
                              Json{{1, "x", 3}, {1, 2, 3}}, Json{{{1, 2, 3}}}, Json(nullptr)}) {
    const ModeParams p = {{"palette_colors", palette}};
    const EffectFrame frame = render_rainbow(8, 0.4, &p);
    ASSERT_TRUE(std::holds_alternative<DoubleRows>(frame)) << palette;
    EXPECT_EQ(rows_of(frame), sweep) << palette;
  }
}

// 1e300 fits a double but not a 32-bit float, so a position may lose all meaning on the way. The
// row index must still stay inside the palette, whose red channels run from 1 to 3.
TEST(Rainbow, AbsurdRatesStillGivePaletteColours) {
  const Json palette = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  for (const char* key : {"hue_speed", "density", "hue_offset"}) {
    const ModeParams p = {{"palette_colors", palette}, {"palette_step", true}, {key, 1e300}};
    const EffectFrame frame = render_rainbow(5, 10.0, &p);
    for (const Rgb& c : std::get<LedFrame>(frame)) {
      EXPECT_TRUE(c.r >= 1 && c.r <= 3) << key;
    }
  }
}

TEST(HsvToRgb, WholeTurnsWrapAndNegativeHuesFallInTheLastSector) {
  const auto red = _hsv_to_rgb(0.0f, 1.0f, 1.0f);
  EXPECT_EQ(_hsv_to_rgb(1.0f, 1.0f, 1.0f), red);
  EXPECT_EQ(_hsv_to_rgb(2.0f, 1.0f, 1.0f), red);
  // -1/6 turn wraps to 5/6, which is magenta. 1/6 has no exact binary form, hence the comparison
  // with a tolerance.
  const auto magenta = _hsv_to_rgb(-1.0f / 6.0f, 1.0f, 1.0f);
  EXPECT_NEAR(magenta[0], 1.0, 1e-6);
  EXPECT_NEAR(magenta[1], 0.0, 1e-6);
  EXPECT_NEAR(magenta[2], 1.0, 1e-6);
  EXPECT_EQ(_hsv_to_rgb(0.5, 0.0f, 0.25), (std::array<double, 3>{0.25, 0.25, 0.25}));
}

// The result takes the divisor's sign, unlike std::fmod: -7.5 is -3 * 3 + 1.5, where fmod would
// give -1.5. Users of the 32-bit form must expect the divisor itself as a result, which is why the
// stepped palette needs its upper limit.
TEST(FlooredMod, WrapsNegativesIntoTheDivisorsRange) {
  EXPECT_EQ(floored_mod(-0.25f, 1.0f), 0.75f);
  EXPECT_EQ(floored_mod(-1e-9f, 1.0f), 1.0f);  // rounding reaches the divisor itself
  EXPECT_EQ(floored_mod(7.5, 3.0), 1.5);
  EXPECT_EQ(floored_mod(-7.5, 3.0), 1.5);
  // Phases stay exact after long uptimes: a day of seconds reduces without losing the fraction.
  EXPECT_NEAR(narrow_turns(86400.0 * 0.08 + 0.125), 0.125f, 1e-6);
}

}  // namespace
}  // namespace brilvane::effects
