/*
 * Checks the path from raw pixel levels to light intensities: levels are divided by the peak and
 * lifted by an exponent, smoothed against the stored shape, then run through a style and a level
 * curve that ends at 255. Smoothing needs the shape returned by the call before, while phase and
 * envelope are handed in as arguments.
 */
#include "app/music/music_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/unit_interpolation.h"

namespace brilvane {
namespace {

// One pixel at position 0 and phase 0, the yardstick for the styled results further down.
std::vector<double> intensity_of(float shape, const char* style, double env, double boost) {
  const std::vector<float> one{shape}, pos{0.0f};
  return shape_intensity(one, pos, {.style = style, .spread_word = "ltr", .phase = 0.0, .env = env,
                                    .rhythm_boost = boost});
}

TEST(MusicShape, TargetIsNormalisedAndLiftedByTheExponent) {
  const std::vector<float> raw{0.1f, 0.4f, 0.0f};
  const std::vector<float> target = shape_target(raw, 0.4, 1.45);
  // 0.1 / 0.4 is 0.25, and the exponent 0.68 / 1.45 = 0.469 lifts it to about 0.52.
  EXPECT_NEAR(target[0], std::pow(0.25, 0.68 / 1.45), 1e-6);
  EXPECT_FLOAT_EQ(target[1], 1.0f);
  EXPECT_FLOAT_EQ(target[2], 0.0f);
  // A peak of nearly zero or NaN yields a dark strip, so faint noise isn't blown up to full level.
  EXPECT_EQ(shape_target(raw, 1e-05, 1.45), std::vector<float>(3, 0.0f));
  EXPECT_EQ(shape_target(raw, std::numeric_limits<double>::quiet_NaN(), 1.45), std::vector<float>(3, 0.0f));
}

TEST(MusicShape, ExponentLimits) {
  // 0.68 / 0.6 would be 1.13 and 0.68 / 2.5 would be 0.272; both are held in the range 0.28 to
  // 0.95.
  EXPECT_DOUBLE_EQ(shape_exponent(0.6), 0.95);
  EXPECT_DOUBLE_EQ(shape_exponent(2.5), 0.28);
  EXPECT_NEAR(shape_exponent(1.45), 0.4690, 1e-4);
}

TEST(MusicShape, SmoothingRisesCappedAndFallsGeometrically) {
  std::vector<float> rising{0.0f};
  std::vector<float> falling{1.0f};
  // Rises close 58% of the gap, at most 0.42 a call: 0.42, then 0.42 + 0.58 * 0.58 = 0.7564. Falls
  // keep 82%: 0.82 * 0.82 = 0.6724.
  const float rise[] = {0.42f, 0.7564f, 0.8977f, 0.9570f};
  const float fall[] = {0.82f, 0.6724f, 0.5514f};
  for (int i = 0; i < 4; ++i) {
    rising = smooth_shape(std::vector<float>{1.0f}, rising);
    EXPECT_NEAR(rising[0], rise[i], 1e-4) << i;
    if (i < 3) {
      falling = smooth_shape(std::vector<float>{0.0f}, falling);
      EXPECT_NEAR(falling[0], fall[i], 1e-4) << i;
    }
  }
  // A stored shape of another length counts as zeros.
  EXPECT_EQ(smooth_shape(std::vector<float>(38, 1.0f), std::vector<float>(32, 1.0f)), std::vector<float>(38, 0.42f));
}

TEST(MusicShape, FlowOffsetFollowsTheClockTheEnvelopeAndTheDirection) {
  const struct {
    const char* spread_word;
    double env;
    int offset;
  } cases[] = {
      {"ltr", 0.5, 18}, {"right_to_left", 0.5, -18}, {"rtl", 0.5, -18}, {"reverse", 0.6, -12}, {"center_out", 0.6, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(flow_offset(c.spread_word, 100.0, c.env, 38), c.offset) << c.spread_word;
  // Converting an infinite double to int is undefined in C++, so such a phase has to end as offset
  // 0.
  EXPECT_EQ(flow_offset("ltr", std::numeric_limits<double>::infinity(), 0.5, 38), 0);
}

TEST(MusicShape, FlowScrollsTheShape) {
  std::vector<float> shape(38, 0.0f);
  shape[0] = 1.0f;
  const std::vector<double> out = shape_intensity(shape, unit_positions(38),
                                                  {.style = "flow", .spread_word = "ltr", .phase = 100.0, .env = 0.5});
  // Phase 100 and envelope 0.5 give offset 18, as in the table above, so the lit pixel moves from
  // 0 to 18.
  EXPECT_GT(out[18], 0.0);
  EXPECT_EQ(out[0], 0.0);
}

TEST(MusicShape, LevelCurveGoldenValues) {
  EXPECT_NEAR(intensity_of(1.0f, "spectrum", 1.0, 2.0)[0], 255.0, 1e-4);
  EXPECT_NEAR(intensity_of(0.5f, "spectrum", 0.5, 2.0)[0], 0.200253 * 255.0, 1e-3);
  EXPECT_NEAR(intensity_of(0.5f, "spectrum", 1.0, 2.0)[0], 142.07, 1e-2);
  for (const double env : {0.0, 0.5, 1.0}) EXPECT_EQ(intensity_of(0.0f, "spectrum", env, 3.0)[0], 0.0) << env;
}

TEST(MusicShape, PulseLaysATravellingWaveOverTheShape) {
  const std::vector<float> shape{1.0f}, pos{0.75f};
  const std::vector<double> pulsed =
      shape_intensity(shape, pos, {.style = "pulse", .spread_word = "ltr", .phase = 0.0, .env = 1.0, .rhythm_boost = 0.5});
  // The wave scales the shape before the level curve: at position 0.75 a full pixel counts as
  // 0.8768.
  EXPECT_NEAR(pulsed[0], intensity_of(0.8768f, "spectrum", 1.0, 0.5)[0], 1e-3);
}

TEST(MusicShape, StrobeScalesTheWholeStripAndKeepsBlackBlack) {
  const std::vector<float> shape{1.0f, 0.0f}, pos{0.0f, 1.0f};
  for (const double phase : {0.0, 0.3, 1.7, 12.0}) {
    const std::vector<double> out =
        shape_intensity(shape, pos, {.style = "strobe", .spread_word = "ltr", .phase = phase, .env = 1.0, .rhythm_boost = 0.5});
    // The strobe factor stays between 0.52 and 1.0, with 1e-3 left for rounding.
    EXPECT_GE(out[0], intensity_of(0.52f, "spectrum", 1.0, 0.5)[0] - 1e-3) << phase;
    EXPECT_LE(out[0], intensity_of(1.0f, "spectrum", 1.0, 0.5)[0] + 1e-3) << phase;
    EXPECT_EQ(out[1], 0.0) << phase;
  }
}

}  // namespace
}  // namespace brilvane
