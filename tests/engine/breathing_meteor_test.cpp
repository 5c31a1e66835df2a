/*
 * Checks the breathing and meteor effects, which work out a frame from the LED count, the time and
 * the parameters. rows_of() brings the different frame types into rows of three doubles, so
 * expected colours can be worked out by hand and compared in one form. Other tests render twice,
 * once with an odd parameter and once with the value it counts as, and compare the rows, which
 * keeps them independent of the exact curve.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "effect_test_support.h"
#include "engine/effects/breathing.h"
#include "engine/effects/meteor.h"

namespace brilvane::effects {
namespace {

using testing::expect_row_near;
using testing::rows_of;

// at() throws on a frame without rows, so the tests call this with one LED or more.
std::array<double, 3> first_row(const EffectFrame& frame) { return rows_of(frame).at(0); }

// A negative count is treated like zero. The empty frame is a LedFrame, while a lit strip comes as
// DoubleRows.
TEST(Breathing, NoLedsGiveAnEmptyFrameWhateverTheParameters) {
  const ModeParams bad = {{"rate", "x"}, {"color", {"a", "b", "c"}}};
  for (int leds : {0, -5}) {
    EXPECT_TRUE(std::holds_alternative<LedFrame>(render_breathing(leds, 1.0, &bad)));
    EXPECT_EQ(testing::row_count(render_breathing(leds, 1.0, &bad)), 0u);
  }
}

TEST(Breathing, DefaultLookSwingsBetweenBottomAndTop) {
  const EffectFrame start = render_breathing(7, 0.0);
  ASSERT_TRUE(std::holds_alternative<DoubleRows>(start));
  const auto rows = rows_of(start);
  ASSERT_EQ(rows.size(), 7u);
  // At time 0 the sine is 0, so the level is halfway between 0.15 and 1.0: 0.575 × 255 = 146.625.
  for (const auto& row : rows) EXPECT_EQ(row, (std::array<double, 3>{146.625, 69.0, 34.5}));
  const double quarter = std::numbers::pi / 2 / 2.2;  // a quarter breath at the default rate
  expect_row_near(first_row(render_breathing(1, -quarter)), {38.25, 18.0, 9.0}, 1e-9);
  expect_row_near(first_row(render_breathing(1, quarter)), {255.0, 120.0, 60.0}, 1e-9);
}

TEST(Breathing, LevelsAndRateAreBounded) {
  // Rates below 0.1 count as 0.1, so zero does not freeze the breath and a negative rate does not
  // run it backwards.
  for (double rate : {0.0, -3.0, 0.05}) {
    const ModeParams p = {{"rate", rate}};
    const ModeParams slowest = {{"rate", 0.1}};
    EXPECT_EQ(rows_of(render_breathing(3, 7.0, &p)), rows_of(render_breathing(3, 7.0, &slowest))) << rate;
  }
  // The lower level lies above the upper one. The lower wins, and the colour stays at 0.6 × 100 at
  // all times.
  const ModeParams constant = {{"min_level", 0.6}, {"max_level", 0.3}, {"color", {100, 100, 100}}};
  for (double t : {0.0, 0.4, 1.3}) expect_row_near(first_row(render_breathing(1, t, &constant)), {60, 60, 60}, 1e-9);

  // The phase puts time 0 at the top of the breath. The level of 5 is cut to 1.8, and 1.8 × 255 =
  // 459 stays in the frame without a cut at 255.
  const ModeParams over = {{"max_level", 5}, {"color", {255, 255, 255}}, {"phase", std::numbers::pi / 2}};
  expect_row_near(first_row(render_breathing(1, 0.0, &over)), {459.0, 459.0, 459.0}, 1e-9);
  // Here the phase puts time 0 at the bottom, where the level of -1 has been raised to 0.
  const ModeParams fade = {{"min_level", -1}, {"phase", -std::numbers::pi / 2}};
  expect_row_near(first_row(render_breathing(1, 0.0, &fade)), {0.0, 0.0, 0.0}, 1e-9);
}

TEST(Breathing, ColourReading) {
  // Equal levels switch the swing off, so the colour comes out as it was read: 300 is cut to 255,
  // -20 is raised to 0 and the fourth number is ignored.
  const ModeParams full = {{"min_level", 1}, {"max_level", 1}, {"color", {300, -20, 128.7, 9}}};
  // The colour passes through 32 bits before the level; an optimiser may keep the wider value, so
  // the reading is compared to within a float's precision.
  expect_row_near(first_row(render_breathing(1, 0.0, &full)), {255.0, 0.0, 128.7}, 1e-4);
  // One unusable part, such as the NaN, discards the whole colour; the default is not filled in
  // part by part.
  for (const Json& color : {Json{10, 20}, Json("red"), Json{{"r", 1}}, Json{"a", 1, 2}, Json(nullptr),
                            Json{1, NAN, 3}}) {
    const ModeParams p = {{"min_level", 1}, {"max_level", 1}, {"color", color}};
    EXPECT_EQ(first_row(render_breathing(1, 0.0, &p)), (std::array<double, 3>{255.0, 120.0, 60.0})) << color;
  }
}

TEST(Breathing, UnreadableNumbersTakeTheirDefaults) {
  // Numeric text is read for the converted keys, not for the clamped ones.
  const ModeParams text = {{"rate", "2.2"}, {"phase", "0"}, {"min_level", "0.9"}, {"max_level", "0.9"}};
  const ModeParams junk = {{"rate", "fast"}, {"phase", {1}}, {"min_level", nullptr}, {"max_level", "x"}};
  const auto reference = rows_of(render_breathing(2, 0.8));
  EXPECT_EQ(rows_of(render_breathing(2, 0.8, &text)), reference);
  EXPECT_EQ(rows_of(render_breathing(2, 0.8, &junk)), reference);
}

TEST(Meteor, NoLedsGiveAnEmptyFrame) {
  const ModeParams bad = {{"speed", "x"}};
  EXPECT_EQ(testing::row_count(render_meteor(0, 1.0, &bad)), 0u);
  EXPECT_EQ(testing::row_count(render_meteor(-5, 1.0, &bad)), 0u);
}

TEST(Meteor, GlowFallsOffOnBothSidesOfTheHead) {
  const EffectFrame frame = render_meteor(10, 0.0);
  ASSERT_TRUE(std::holds_alternative<FloatRows>(frame));
  const auto rows = rows_of(frame);
  // The expected glow is the default colour times exp(-distance / 8), where 8 is the default tail.
  const auto scaled = [](double f) { return std::array<double, 3>{255.0 * f, 160.0 * f, 80.0 * f}; };
  EXPECT_EQ(rows[0], (std::array<double, 3>{255.0, 160.0, 80.0}));
  expect_row_near(rows[1], scaled(std::exp(-1.0 / 8)), 1e-3);
  expect_row_near(rows[9], scaled(std::exp(-1.0 / 8)), 1e-3);
  expect_row_near(rows[5], scaled(std::exp(-5.0 / 8)), 1e-3);
  // On the ring LED 9 is one step from the head at LED 0; on an open line it is nine steps away.
  const ModeParams line = {{"wrap", false}};
  expect_row_near(rows_of(render_meteor(10, 0.0, &line))[9], scaled(std::exp(-9.0 / 8)), 1e-3);
}

TEST(Meteor, HeadMovesAndWrapsRoundTheStrip) {
  // One LED: the head is the fractional part of t * speed; on a ring the distance is the shorter way.
  const double t = 0.3 / 45.0;
  // The head is at 0.3 on a ring of length 1, so the two ways to the LED are 0.3 and 0.7 long, and
  // the shorter one counts.
  expect_row_near(first_row(render_meteor(1, t)), {255.0 * std::exp(-0.3 / 8), 160.0 * std::exp(-0.3 / 8),
                                                   80.0 * std::exp(-0.3 / 8)}, 1e-3);
  // After 2 LEDs of travel the head sits on LED 2 at full colour; negative times wrap backwards.
  EXPECT_EQ(rows_of(render_meteor(10, 2.0 / 45.0))[2][0], 255.0);
  EXPECT_EQ(rows_of(render_meteor(10, -1.0 / 45.0))[9][0], 255.0);
}

TEST(Meteor, BoundsOfSpeedTailGainAndSparkle) {
  // The time is not 0, because at 0 the head is on LED 0 at any speed and a wrong speed would not
  // show.
  const auto same = [](const ModeParams& a, const ModeParams& b) {
    EXPECT_EQ(rows_of(render_meteor(12, 0.77, &a)), rows_of(render_meteor(12, 0.77, &b))) << a;
  };
  same({{"speed", 0}}, {{"speed", 1.0}});
  same({{"speed", -10}}, {{"speed", 1.0}});
  same({{"tail", 0}}, {{"tail", 0.8}});
  same({{"gain", 5}}, {{"gain", 2.0}});
  same({{"gain", 0}}, {{"gain", 0.2}});
  same({{"sparkle", -0.5}}, ModeParams::object());
  same({{"speed", "45"}, {"tail", "8"}}, ModeParams::object());
  // Text is read as a number for speed and tail but not for sparkle and gain, and the unreadable
  // speed takes its default, so the plain look comes out.
  same({{"sparkle", "1"}, {"gain", "2"}, {"speed", "fast"}}, ModeParams::object());

  // At the head the shimmer factor 1.5 is clamped to 1.4.
  const ModeParams hot = {{"sparkle", 1}, {"gain", 2.0}, {"color", {255, 255, 255}}};
  // 255 × 1.4 × 2.0 = 714; the frame may hold values above 255.
  EXPECT_NEAR(first_row(render_meteor(10, 0.0, &hot))[0], 714.0, 1e-3);
  for (const auto& row : rows_of(render_meteor(30, 1.234, &hot))) EXPECT_LE(row[0], 714.001);
}

TEST(Meteor, WrapTruthValues) {
  const ModeParams line = {{"wrap", false}};
  const ModeParams ring = ModeParams::object();
  const auto line_rows = rows_of(render_meteor(10, 0.0, &line));
  const auto ring_rows = rows_of(render_meteor(10, 0.0, &ring));
  // Empty values switch the wrap off, and so does the text "false", although it is not empty. A
  // list holding just 0 counts as true below, because it has an element. Without the key the strip
  // is a ring.
  for (const Json& value : {Json(0), Json(nullptr), Json(""), Json::array(), Json("false")}) {
    const ModeParams p = {{"wrap", value}};
    EXPECT_EQ(rows_of(render_meteor(10, 0.0, &p)), line_rows) << value;
  }
  for (const Json& value : {Json(1), Json("yes"), Json{0}}) {
    const ModeParams p = {{"wrap", value}};
    EXPECT_EQ(rows_of(render_meteor(10, 0.0, &p)), ring_rows) << value;
  }
}

TEST(Meteor, ColourReading) {
  const ModeParams p = {{"color", {300, -20, 128.7}}};
  // At the head the glow is 1, so the colour comes back unchanged apart from its storage in 32
  // bits: 128.7 is compared as the nearest float.
  EXPECT_EQ(first_row(render_meteor(1, 0.0, &p)), (std::array<double, 3>{255.0, 0.0, double(128.7f)}));
  for (const Json& color : {Json("red"), Json{1, 2}}) {
    const ModeParams q = {{"color", color}};
    EXPECT_EQ(first_row(render_meteor(1, 0.0, &q)), (std::array<double, 3>{255.0, 160.0, 80.0}));
  }
}

}  // namespace
}  // namespace brilvane::effects
