/*
 * Checks the two stages that turn audio bands into rhythm. Bands are clamped, spread over 38
 * pixels and blurred; the strip then drives an envelope that rises in limited steps, a
 * slower-falling peak, a beat strength and a colour phase. These followers live in the rhythm
 * object, so a result depends on the frames given before it.
 */
#include "app/music/music_rhythm.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace brilvane {
namespace {

const std::vector<float> kLoud(38, 1.0f);     // target envelope clamps to 1.0
const std::vector<float> kSilent(38, 0.0f);

TEST(MusicSpectrumToPixels, NoBandsGiveZeros) {
  EXPECT_EQ(spectrum_to_pixels({}), std::vector<float>(38, 0.0f));
}

TEST(MusicSpectrumToPixels, OneBandFillsTheStripAndTheBlurDimsTheEnds) {
  const std::vector<float> raw = spectrum_to_pixels(std::vector<float>{0.5f});
  for (int j = 3; j <= 34; ++j) EXPECT_NEAR(raw[j], 0.5f, 1e-6) << j;
  // The kept sums fit a blur with weight 1.0 in the centre and 0.36, 0.22 and 0.10 on each side,
  // 2.36 in total. Pixel 0 lacks one side and keeps 1.68, so it reads 0.5 * 1.68 / 2.36 = 0.356.
  for (const auto& [index, kept] : {std::pair{0, 1.68}, {1, 2.04}, {2, 2.26}, {37, 1.68}, {36, 2.04}, {35, 2.26}}) {
    EXPECT_NEAR(raw[index], 0.5 * kept / 2.36, 1e-6) << index;
  }
}

TEST(MusicSpectrumToPixels, OutOfRangeAndNonFiniteBandsAreClampedFirst) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(spectrum_to_pixels(std::vector<float>{inf}), spectrum_to_pixels(std::vector<float>{1.0f}));
  EXPECT_EQ(spectrum_to_pixels(std::vector<float>{nan}), std::vector<float>(38, 0.0f));
  EXPECT_EQ(spectrum_to_pixels(std::vector<float>{-inf, 7.0f}), spectrum_to_pixels(std::vector<float>{0.0f, 1.0f}));
}

TEST(MusicSpectrumToPixels, LowestBandLandsOnPixelZero) {
  std::vector<float> bands(32, 0.0f);
  bands[0] = 1.0f;
  const std::vector<float> raw = spectrum_to_pixels(bands);
  EXPECT_GT(raw[0], raw[5]);
  EXPECT_FLOAT_EQ(raw[37], 0.0f);
}

TEST(MusicRhythm, FollowersOfFourLoudFramesAndTwoSilentOnes) {
  MusicRhythm rhythm;
  // Loud frames rise by 0.42 up to 1.0; silent ones multiply the envelope by 0.78 and the peak by
  // 0.86. The output mixes the two: 0.74 * 0.78 + 0.26 * 0.86 = 0.8008. The colour step fits
  // 0.0035 + 0.02 * env + 0.085 * beat, in the first frame 0.0035 + 0.0084 + 0.085 = 0.0969.
  const struct {
    const std::vector<float>* raw;
    double envelope, peak, env, beat, color_step;
  } frames[] = {
      {&kLoud, 0.42, 0.42, 0.42, 1.0, 0.0969},         {&kLoud, 0.84, 0.84, 0.84, 1.0, 0.1053},
      {&kLoud, 1.0, 1.0, 1.0, 1.0, 0.1085},            {&kLoud, 1.0, 1.0, 1.0, 0.0, 0.0235},
      {&kSilent, 0.78, 0.86, 0.8008, 0.0, 0.019516},   {&kSilent, 0.6084, 0.7396, 0.642512, 0.0, 0.01635024},
  };
  double phase = 0.0;
  for (size_t i = 0; i < std::size(frames); ++i) {
    const RhythmFrame out = rhythm.advance(*frames[i].raw, 2.0, 1.45, 0.78);
    // The six steps add up to about 0.37, so the phase doesn't wrap here and a plain sum will do.
    phase += frames[i].color_step;
    EXPECT_NEAR(rhythm.envelope(), frames[i].envelope, 1e-9) << "frame " << i;
    EXPECT_NEAR(rhythm.peak(), frames[i].peak, 1e-9) << "frame " << i;
    EXPECT_NEAR(out.env, frames[i].env, 1e-9) << "frame " << i;
    EXPECT_NEAR(out.beat_strength, frames[i].beat, 1e-9) << "frame " << i;
    EXPECT_NEAR(rhythm.color_phase(), phase, 1e-9) << "frame " << i;
  }
}

TEST(MusicRhythm, RiseLimitFollowsTheIntensity) {
  for (const auto& [boost, first] : {std::pair{0.5, 0.30}, {2.0, 0.42}, {3.0, 0.50}}) {
    MusicRhythm rhythm;
    rhythm.advance(kLoud, boost, 1.45, 0.78);
    EXPECT_NEAR(rhythm.envelope(), first, 1e-12) << boost;
  }
}

TEST(MusicRhythm, ColourPhaseWrapsIntoOneTurn) {
  MusicRhythm rhythm;
  for (int i = 0; i < 40; ++i) {
    rhythm.advance(i % 3 ? kSilent : kLoud, 3.0, 2.5, 0.5);
    EXPECT_GE(rhythm.color_phase(), 0.0);
    EXPECT_LT(rhythm.color_phase(), 1.0);
  }
}

TEST(MusicRhythm, PeakFactorIsBoundedBelowOne) {
  // The factor is the decay plus 0.08, held between 0.84 and 0.99; at 1 the peak would not fall.
  for (const auto& [decay, factor] : {std::pair{0.5, 0.84}, {0.76, 0.84}, {0.78, 0.86}, {0.91, 0.99}, {0.96, 0.99}}) {
    EXPECT_NEAR(peak_decay_factor(decay), factor, 1e-12) << decay;
  }
}

TEST(MusicRhythm, SlowestDecayStillFadesToDarkInSilence) {
  MusicRhythm rhythm;
  for (int i = 0; i < 4; ++i) rhythm.advance(kLoud, 2.0, 1.45, 0.96);
  RhythmFrame out;
  // The peak is the slow one: 0.99 to the power of 600 is about 0.0024, under the bound.
  for (int i = 0; i < 600; ++i) out = rhythm.advance(kSilent, 2.0, 1.45, 0.96);
  EXPECT_LT(out.env, 0.01);
  EXPECT_LT(rhythm.peak(), 0.01);
}

TEST(MusicRhythm, QuietFramesBelowTheThresholdCountAsSilence) {
  MusicRhythm rhythm;
  // raw 0.003 everywhere: target max(0.003 * 1.95, 0.003 * 3.8) * 1.0 = 0.0114 < 0.012.
  const RhythmFrame out = rhythm.advance(std::vector<float>(38, 0.003f), 1.0, 1.45, 0.78);
  EXPECT_EQ(rhythm.envelope(), 0.0);
  EXPECT_EQ(out.beat_strength, 0.0);
  // The colour moves on by its idle step even in silence.
  EXPECT_NEAR(rhythm.color_phase(), 0.0035, 1e-12);
}

}  // namespace
}  // namespace brilvane
