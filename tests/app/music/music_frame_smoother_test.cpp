/*
 * Checks how a frame of colours follows its target: the smoother keeps a floating-point frame
 * between calls and hands out rounded bytes. The tests drive a single white pixel, some after
 * planting a stored frame with set_smoothed, so the numbers depend on what was left behind before.
 */
#include "app/music/music_frame_smoother.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace brilvane {
namespace {

const std::vector<UnitRgb> kWhite{{1.0, 1.0, 1.0}};

uint8_t step(MusicFrameSmoother& smoother, double intensity, double brightness = 1.0) {
  const std::vector<double> level{intensity};
  return smoother.advance(kWhite, level, brightness).at(0).r;
}

TEST(MusicFrameSmoother, RisesFromBlackWithTheFirstStepBounded) {
  MusicFrameSmoother smoother;
  // From black the step is held to 160. After that 82% of the gap closes each time: 160 + 0.82 *
  // 95 = 237.9, read as 238. The unrounded value is carried on, which gives 254.900 after five
  // steps.
  for (const int expected : {160, 238, 252, 254, 255}) EXPECT_EQ(step(smoother, 255.0), expected);
  EXPECT_NEAR(smoother.smoothed()[0][0], 254.900f, 1e-3);
}

TEST(MusicFrameSmoother, FallsWithTheFirstStepBounded) {
  MusicFrameSmoother smoother;
  smoother.set_smoothed({{255.0f, 255.0f, 255.0f}});
  // The first fall is held to 48, then each step keeps 78%: 207 * 0.78 = 161.46, then 125.9.
  for (const int expected : {207, 161, 126, 98, 77, 60, 47, 36}) EXPECT_EQ(step(smoother, 0.0), expected);
}

TEST(MusicFrameSmoother, RoundsHalvesToEven) {
  for (const auto& [value, expected] : {std::pair{2.5f, 2}, {3.5f, 4}}) {
    MusicFrameSmoother smoother;
    smoother.set_smoothed({{value, value, value}});
    EXPECT_EQ(step(smoother, value), expected);  // equal target: unchanged
  }
}

TEST(MusicFrameSmoother, BrightnessScalesTheTarget) {
  MusicFrameSmoother smoother;
  uint8_t last = 0;
  for (int i = 0; i < 20; ++i) last = step(smoother, 255.0, 0.01);
  EXPECT_LE(last, 3);
}

TEST(MusicFrameSmoother, NotANumberNeverEntersTheState) {
  MusicFrameSmoother smoother;
  step(smoother, 255.0);
  // A NaN target leaves the pixel where it was, so the next normal step goes on from 160 to 238.
  EXPECT_EQ(step(smoother, std::numeric_limits<double>::quiet_NaN()), 160);
  EXPECT_EQ(smoother.smoothed()[0][0], 160.0f);
  EXPECT_EQ(step(smoother, 255.0), 238);
}

TEST(MusicFrameSmoother, StoredFrameOfAnotherSizeCountsAsBlack) {
  MusicFrameSmoother smoother;
  smoother.set_smoothed(std::vector<MusicFrameSmoother::Channels>(5, {255.0f, 255.0f, 255.0f}));
  EXPECT_EQ(step(smoother, 255.0), 160);
  EXPECT_EQ(smoother.smoothed().size(), 1u);
}

}  // namespace
}  // namespace brilvane
