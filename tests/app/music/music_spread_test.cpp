/*
 * Checks how a spread word rearranges the strip's shape and its colour positions. A word is tidied
 * and matched to a family, and the family picks the rule for both. The folding families are
 * checked with the rhythm at zero, while split and pingpong are shown moving with it. Words
 * without a family leave shape and colours as they were.
 */
#include "app/music/music_spread.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/unit_interpolation.h"

namespace brilvane {
namespace {

// Each value is its own index, so an output pixel shows which input pixel it came from.
std::vector<float> ramp(size_t n) {
  std::vector<float> values(n);
  std::iota(values.begin(), values.end(), 0.0f);
  return values;
}

TEST(MusicSpread, WordsNormaliseIntoTheirFamilies) {
  const struct {
    const char* spread;
    SpreadFamily family;
  } cases[] = {
      {"", SpreadFamily::forward},          {"   ", SpreadFamily::forward},
      {"LTR", SpreadFamily::forward},       {"Right-To-Left", SpreadFamily::reverse},
      {" rtl ", SpreadFamily::reverse},     {"  Center-Out ", SpreadFamily::center_out},
      {"bloom", SpreadFamily::center_out},  {"gather", SpreadFamily::edge_in},
      {"DUAL", SpreadFamily::mirror},       {"bounce", SpreadFamily::pingpong},
      {"split-roll", SpreadFamily::split},  {"scatter", SpreadFamily::spark},
      {"zigzag", SpreadFamily::unknown},    {"left to right", SpreadFamily::unknown},
  };
  // Trimming, lowercasing and turning hyphens into underscores come before the match. Spaces
  // inside a word stay, so "left to right" finds no family.
  for (const auto& c : cases) {
    EXPECT_EQ(spread_family(normalize_spread_word(c.spread)), c.family) << '"' << c.spread << '"';
  }
}

TEST(MusicSpread, ForwardAndUnknownWordsKeepShapeAndColours) {
  const std::vector<float> shape = ramp(38);
  const std::vector<float> pos = unit_positions(38);
  for (const char* spread : {"", "ltr", "zigzag", "   "}) {
    EXPECT_EQ(apply_music_spread(shape, spread, 3.0, 0.5, 0.5), shape) << spread;
    EXPECT_EQ(music_spread_position(pos, spread), pos) << spread;
  }
  for (const char* spread : {"pingpong", "spark"}) EXPECT_EQ(music_spread_position(pos, spread), pos) << spread;
}

TEST(MusicSpread, TinyShapesComeBackUnchanged) {
  for (const char* spread : {"rtl", "mirror", "split", "spark"}) {
    EXPECT_TRUE(apply_music_spread(std::vector<float>{}, spread, 1.0, 1.0, 1.0).empty());
    EXPECT_EQ(apply_music_spread(std::vector<float>{0.3f}, spread, 1.0, 1.0, 1.0), std::vector<float>{0.3f});
  }
}

TEST(MusicSpread, TwoValuesFoldOntoOneEnd) {
  const std::vector<float> shape{0.2f, 0.8f};
  // Both pixels lie at an outer end, so center_out reads the shape's last value twice and edge_in
  // its first.
  EXPECT_EQ(apply_music_spread(shape, "center_out", 0, 0, 0), (std::vector<float>{0.8f, 0.8f}));
  EXPECT_EQ(apply_music_spread(shape, "edge_in", 0, 0, 0), (std::vector<float>{0.2f, 0.2f}));
  // 0.62 * 0.8 + 0.38 * 0.2 = 0.572: mirror blends both ends, giving more weight to the larger
  // value here.
  const float mirror = static_cast<float>(0.62 * 0.8f + 0.38 * 0.2f);
  EXPECT_EQ(apply_music_spread(shape, "mirror", 0, 0, 0), (std::vector<float>{mirror, mirror}));
  for (const char* spread : {"split", "pingpong", "spark"}) {
    EXPECT_EQ(apply_music_spread(shape, spread, 7.3, 0.4, 0.2), shape) << spread;
  }
}

TEST(MusicSpread, CenterOutPutsTheShapeStartInTheMiddleAndItsEndAtBothEnds) {
  const std::vector<float> out = apply_music_spread(ramp(38), "center_out", 0, 0, 0);
  // 38 pixels have no centre pixel. Pixels 18 and 19 lie half a step from 18.5, and 0.5 / 18.5 of
  // the way along a ramp up to 37 is 1.0, not 0.
  EXPECT_NEAR(out[18], 1.0f, 1e-4);
  EXPECT_NEAR(out[19], 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(out[0], 37.0f);
  EXPECT_FLOAT_EQ(out[37], 37.0f);
}

TEST(MusicSpread, OnlyMirrorClipsValuesOutsideTheUnitRange) {
  const std::vector<float> shape(38, 2.0f);
  EXPECT_FLOAT_EQ(apply_music_spread(shape, "mirror", 0, 0, 0)[5], 1.0f);
  EXPECT_FLOAT_EQ(apply_music_spread(shape, "center_out", 0, 0, 0)[5], 2.0f);
  EXPECT_FLOAT_EQ(apply_music_spread(shape, "edge_in", 0, 0, 0)[5], 2.0f);
}

TEST(MusicSpread, SparkVisitsEveryValueWithAStrideOfSeven) {
  // Pixel i takes value 7 * i modulo 38, for example 42 - 38 = 4 at pixel 6. 7 and 38 share no
  // factor, so no value is lost.
  const std::vector<float> out = apply_music_spread(ramp(38), "spark", 0, 0, 0);
  const std::vector<float> expected{0,  7,  14, 21, 28, 35, 4,  11, 18, 25, 32, 1,  8,  15, 22, 29, 36, 5,  12,
                                    19, 26, 33, 2,  9,  16, 23, 30, 37, 6,  13, 20, 27, 34, 3,  10, 17, 24, 31};
  EXPECT_EQ(out, expected);
  // With seven values each step lands on index 0 again.
  EXPECT_EQ(apply_music_spread(ramp(7), "spark", 0, 0, 0), std::vector<float>(7, 0.0f));
}

TEST(MusicSpread, SplitTurnsTheHalvesTowardTheMiddle) {
  // phase 1 s, env 0, beat 0: shift trunc(1.1) = 1.
  const std::vector<float> out = apply_music_spread(ramp(38), "split", 1.0, 0.0, 0.0);
  EXPECT_FLOAT_EQ(out[0], 18.0f);  // left half rotated toward higher indices
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[19], 20.0f);  // right half rotated toward lower indices
  EXPECT_FLOAT_EQ(out[37], 19.0f);
  // The count wraps at the half: 19 places is no shift.
  EXPECT_EQ(apply_music_spread(ramp(38), "split", 0.0, 0.0, 4.75), ramp(38));
}

TEST(MusicSpread, PingpongSlidesBetweenItsExtremes) {
  // cycle 0 -> tri 0 -> offset round(-18.5) = -18; cycle 1 -> tri 1 -> +18.
  const std::vector<float> low = apply_music_spread(ramp(38), "pingpong", 0.0, 0.0, 0.0);
  // Offset -18 makes pixel 0 read value 18, and below +18 puts value 0 on pixel 18. Halves round
  // to the even number, so 18.5 ends at 18 both ways.
  EXPECT_FLOAT_EQ(low[0], 18.0f);
  const std::vector<float> high = apply_music_spread(ramp(38), "pingpong", 1.0 / 0.42, 0.0, 0.0);
  EXPECT_FLOAT_EQ(high[18], 0.0f);
}

TEST(MusicSpread, NonFiniteRhythmDoesNotShift) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(apply_music_spread(ramp(38), "split", nan, 0.0, 0.0), ramp(38));
  EXPECT_EQ(apply_music_spread(ramp(38), "bounce", 1.0, nan, 0.0).size(), 38u);
}

TEST(MusicSpread, ColourPositionsByFamily) {
  const std::vector<float> pos{0.0f, 0.25f, 0.5f, 1.0f, 1.25f};
  const struct {
    const char* spread;
    std::vector<float> expected;
  } cases[] = {
      {"rtl", {1.0f, 0.75f, 0.5f, 0.0f, -0.25f}},
      {"center_out", {1.0f, 0.5f, 0.0f, 1.0f, 1.0f}},
      {"edge_in", {0.0f, 0.5f, 1.0f, 0.0f, 0.0f}},
      {"mirror", {0.0f, 0.5f, 1.0f, 0.0f, 0.0f}},
      {"split", {0.0f, 0.5f, 1.0f, 0.0f, -0.5f}},
  };
  // The table fits |2p - 1| limited to 1 for center_out, and 1 minus that for edge_in and mirror,
  // so position 1.25 ends at 1.0 or 0.0. rtl and split aren't limited: 1 - 1.25 = -0.25 and 2 * (1
  // - 1.25) = -0.5.
  for (const auto& c : cases) EXPECT_EQ(music_spread_position(pos, c.spread), c.expected) << c.spread;
}

}  // namespace
}  // namespace brilvane
