/*
 * Checks a follower that moves stored levels toward the input step by step, with brightness
 * scaling where they settle. It keeps its state between calls, so the expected numbers depend on
 * the order of the calls.
 */
#include "app/music/music_audio_levels.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

MusicAudioLevels::Levels all(uint8_t level) {
  MusicAudioLevels::Levels levels{};
  levels.fill(level);
  return levels;
}

TEST(MusicAudioLevels, FullScaleRisesByTheStepLimitThenSettles) {
  MusicAudioLevels follower;
  // Rises are capped at 20 a call and shrink near the goal, here to 18 and 14.
  for (const int expected : {20, 40, 60, 80, 100, 120, 138, 152}) EXPECT_EQ(follower.advance(all(255), 1.0)[5], expected);
  uint8_t settled = 0;
  for (int i = 0; i < 300; ++i) settled = follower.advance(all(255), 1.0)[5];
  EXPECT_EQ(settled, 209);

  for (const int expected : {198, 187, 176, 167, 158, 149}) EXPECT_EQ(follower.advance(all(0), 1.0)[5], expected);
  // Starts at the six falls checked above. The loop doesn't count the call that first reads zero,
  // hence the 1 added below.
  int calls = 6;
  while (follower.advance(all(0), 1.0)[5] != 0) ++calls;
  EXPECT_EQ(calls + 1, 122);
}

TEST(MusicAudioLevels, HalfBrightnessSettlesAtHalfTheLevel) {
  MusicAudioLevels follower;
  uint8_t settled = 0;
  for (int i = 0; i < 300; ++i) settled = follower.advance(all(255), 0.5)[0];
  EXPECT_EQ(settled, 105);
}

TEST(MusicAudioLevels, AnAudiblePixelNeverReadsZero) {
  MusicAudioLevels follower;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(follower.advance(all(1), 0.01)[0], 1);
  EXPECT_EQ(follower.advance(all(0), 0.01)[0], 0);
}

}  // namespace
}  // namespace brilvane
