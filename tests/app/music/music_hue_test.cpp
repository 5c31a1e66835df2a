/*
 * Checks the colour side of the music mode: turning hue, saturation and value into RGB, reading
 * hue and saturation from a base colour, and laying hues along the strip. Hues count in turns, so
 * 0.25 and 1.25 are the same colour. The spectrum_path flag decides whether the strip spans a
 * range of hues or stays near the base colour.
 */
#include "app/music/music_hue.h"

#include <gtest/gtest.h>

#include <vector>

namespace brilvane {
namespace {

UnitRgb one_hsv(float h, float s, float v) {
  const std::vector<float> hh{h}, ss{s}, vv{v};
  return hsv_frame_to_rgb(hh, ss, vv).at(0);
}

void expect_rgb(const UnitRgb& got, const UnitRgb& want) {
  for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1e-6) << "channel " << c;
}

TEST(MusicHue, HsvToRgbCornersAndWrapping) {
  expect_rgb(one_hsv(0.0f, 1.0f, 1.0f), {1.0, 0.0, 0.0});
  // A quarter turn is 1.5 of the six colour sectors, so red is halfway down while green is full.
  expect_rgb(one_hsv(0.25f, 1.0f, 1.0f), {0.5, 1.0, 0.0});
  expect_rgb(one_hsv(0.5f, 1.0f, 1.0f), {0.0, 1.0, 1.0});
  expect_rgb(one_hsv(1.25f, 1.0f, 1.0f), one_hsv(0.25f, 1.0f, 1.0f));
  expect_rgb(one_hsv(1.0f, 1.0f, 1.0f), one_hsv(0.0f, 1.0f, 1.0f));
  expect_rgb(one_hsv(-0.75f, 1.0f, 1.0f), one_hsv(0.25f, 1.0f, 1.0f));
  expect_rgb(one_hsv(0.4f, 0.0f, 0.6f), {0.6, 0.6, 0.6});
  // A hue that isn't a number is taken as 0, which is red.
  expect_rgb(one_hsv(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f), {1.0, 0.0, 0.0});
}

TEST(MusicHue, BaseColourHueAndSaturation) {
  const struct {
    std::array<float, 3> rgb;
    double hue, saturation;
  } cases[] = {
      {{90.0f / 255, 205.0f / 255, 1.0f}, 0.5505, 0.6471},
      {{1.0f, 0.0f, 0.0f}, 0.0, 1.0},
      {{2.0f, 0.0f, 0.0f}, 0.0, 1.0},  // channels above full are accepted
      {{0.5f, 0.5f, 0.5f}, 0.0, 0.0},
      {{0.0f, 0.0f, 0.0f}, 0.0, 0.0},
      {{0.0f, -0.5f, 0.0f}, 0.0, 0.0},  // no largest channel above zero: no hue
  };
  for (const auto& c : cases) {
    // In the first case blue is the largest channel and the spread is 1 - 90/255 = 0.6471. The hue
    // is (4 + (0.3529 - 0.8039) / 0.6471) / 6 = 0.5505.
    const HueSaturation hs = hue_saturation_of(c.rgb);
    EXPECT_NEAR(hs.hue, c.hue, 1e-4);
    EXPECT_NEAR(hs.saturation, c.saturation, 1e-4);
  }
}

TEST(MusicHue, SpectrumPathSpansFromItsStartHue) {
  const std::vector<float> pos{0.0f, 1.0f};
  const MusicHue hue = music_hue(pos, {.spectrum_path = true, .rhythm_hue = 0.5, .env = 0.0, .beat_strength = 1.0});
  // color_motion = 0.1 + 0.36 = 0.46; span 0.28 + 0.16 * 0.46.
  EXPECT_NEAR(hue.hue[0], 0.06, 1e-6);
  // 0.06 + 0.28 + 0.0736 = 0.4136, so the strip covers about a third of a turn.
  EXPECT_NEAR(hue.hue[1], 0.06 + 0.28 + 0.16 * 0.46, 1e-6);
  EXPECT_FLOAT_EQ(hue.sat[0], 0.9f);
}

TEST(MusicHue, BaseColourPathStaysNearTheBaseHue) {
  const std::vector<float> pos{0.0f};
  const std::array<float, 3> grey{0.5f, 0.5f, 0.5f};
  const MusicHue g = music_hue(pos, {.spectrum_path = false, .base = grey, .beat_strength = 1.0});
  EXPECT_FLOAT_EQ(g.sat[0], 0.55f);  // the floor, whatever the beat
  EXPECT_NEAR(g.hue[0], 0.0, 1e-7);   // sin(0) wobble at position 0 and time 0
  const std::array<float, 3> red{1.0f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(music_hue(pos, {.spectrum_path = false, .base = red}).sat[0], 0.95f);
}

TEST(MusicHue, HueStaysInOneTurnAfterLongUptime) {
  const std::vector<float> pos{0.0f, 0.5f, 1.0f};
  for (const bool spectrum : {true, false}) {
    const MusicHue hue = music_hue(pos, {.spectrum_path = spectrum, .base = {0.2f, 0.4f, 0.9f}, .rhythm_hue = 0.999,
                                         .env = 1.0, .beat_strength = 1.0, .phase = 3.0e7});
    for (const float h : hue.hue) {
      EXPECT_GE(h, 0.0f);
      // The bound is strict: a double just under 1.0 can round up to 1.0f when stored as a float,
      // and that would be a second value for hue 0.
      EXPECT_LT(h, 1.0f);
    }
  }
}

}  // namespace
}  // namespace brilvane
