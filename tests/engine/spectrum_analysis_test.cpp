/*
 * Feeds synthetic sample blocks to an AudioAnalyzer built on fakes and checks the bands, levels
 * and recency answers it gives back; two further tests call spectrum_band_values directly. Band
 * values are smoothed from block to block, so the number and order of feeds decide what is
 * expected, and start() clears that state between scenarios. Time moves only when a test changes
 * the fixture's clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/audio_analyzer.h"
#include "engine/spectrum_bands.h"
#include "support/audio_analyzer_probe.h"
#include "support/fake_audio_system.h"
#include "support/fake_portaudio_backend.h"

namespace brilvane {
namespace {

// An integer bin fits whole cycles into the block, so the energy falls on one FFT bin with
// magnitude amplitude * frames / 2: 0.5 over 2048 frames gives 512.
AudioBlock sine_block(size_t frames, double bin, double amplitude) {
  AudioBlock block = AudioBlock::zeros(frames, 1);
  for (size_t n = 0; n < frames; ++n) {
    block.samples[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * bin * n / frames));
  }
  return block;
}

// An analyser on fakes whose clock the test moves.
struct AnalyzerFixture : ::testing::Test {
  // Declared before analyzer, whose clock callback reads it through this. 1024 and steps of 0.125
  // are exact in binary, so ages compare without rounding.
  double now = 1024.0;
  AudioAnalyzer analyzer{32, {std::make_shared<testing::FakeAudioSystem>(),
                              std::make_shared<testing::FakePortAudioBackend>(), [this] { return now; }}};

  void feed(const AudioBlock& block) { AudioAnalyzerProbe::feed(analyzer, block); }
};

using SpectrumAnalysis = AnalyzerFixture;

TEST_F(SpectrumAnalysis, SilentBlockPublishesNothingButCountsAsAudio) {
  analyzer.set_source("pc");
  feed(AudioBlock::zeros(2048, 1));
  EXPECT_EQ(analyzer.get_fft(), BandSpectrum(32, 0.0f));
  EXPECT_EQ(analyzer.get_level(), 0.0);
  EXPECT_EQ(analyzer.get_motion_level(), 0.0);
  EXPECT_TRUE(analyzer.has_recent_audio());
  EXPECT_FALSE(analyzer.has_recent_signal());
}

// 1025 bins over 32 bands leave 33 in band 0 and 32 in the others, so bin 64 is the last one of
// band 1. That band is expected to rise by 0.24, 0.24 and 0.2184; the last step is 0.42 of the way
// from 0.48 to 1.0.
TEST_F(SpectrumAnalysis, SineOnBin64OverThreeBlocks) {
  analyzer.set_source("pc");
  const AudioBlock block = sine_block(2048, 64, 0.5);
  feed(block);
  BandSpectrum fft = analyzer.get_fft();
  EXPECT_NEAR(fft[1], 0.24f, 1e-6);
  for (size_t b = 0; b < fft.size(); ++b) {
    if (b != 1) {
      EXPECT_LT(fft[b], 0.001f) << b;
    }
  }
  EXPECT_NEAR(analyzer.get_motion_level(), 0.875, 1e-9);
  // The level is 0.55 of the band mean plus 0.45 of the band peak: 0.004125 + 0.108 = 0.1121.
  EXPECT_NEAR(analyzer.get_level(), 0.55 * 0.24 / 32 + 0.45 * 0.24, 2e-4);
  EXPECT_TRUE(analyzer.has_recent_signal());

  feed(block);
  EXPECT_NEAR(analyzer.get_fft()[1], 0.48f, 1e-6);
  EXPECT_NEAR(analyzer.get_motion_level(), 0.765625, 1e-9);
  EXPECT_NEAR(analyzer.get_level(), 0.2243, 5e-4);

  feed(block);
  EXPECT_NEAR(analyzer.get_fft()[1], 0.6984f, 1e-5);
}

TEST_F(SpectrumAnalysis, StereoMixEqualsMonoAndOppositeChannelsAreSilence) {
  analyzer.set_source("pc");
  const AudioBlock mono = sine_block(2048, 64, 0.5);
  AudioBlock stereo = AudioBlock::zeros(2048, 2);
  AudioBlock opposite = AudioBlock::zeros(2048, 2);
  for (size_t n = 0; n < 2048; ++n) {
    stereo.samples[2 * n] = stereo.samples[2 * n + 1] = mono.samples[n];
    opposite.samples[2 * n] = mono.samples[n];
    opposite.samples[2 * n + 1] = -mono.samples[n];
  }
  feed(mono);
  const BandSpectrum from_mono = analyzer.get_fft();
  analyzer.start();  // resets the outputs (the fake PortAudio has no input device)
  feed(stereo);
  // Without the start() before this feed, smoothing would go on from the mono block and band 1
  // would read 0.48 instead of 0.24.
  EXPECT_EQ(analyzer.get_fft(), from_mono);
  analyzer.start();
  feed(opposite);
  EXPECT_EQ(analyzer.get_fft(), BandSpectrum(32, 0.0f));
  EXPECT_FALSE(analyzer.has_recent_signal());
}

TEST_F(SpectrumAnalysis, ReleaseFactorsAfterSignalFollowTheDecaySetting) {
  struct Case {
    double decay;
    float factor;
  };
  // The factor is the share of band 1 left after one silent block. It is not the decay setting
  // itself: 0.0 and 0.8 both give 0.84, and 0.98 gives 0.945.
  for (const Case c : {Case{0.8, 0.84f}, Case{0.0, 0.84f}, Case{0.9, 0.92f}, Case{0.98, 0.945f}}) {
    analyzer.set_source("pc");
    analyzer.set_capture_settings(Json{{"decay", c.decay}});
    analyzer.start();
    const AudioBlock loud = sine_block(2048, 64, 0.5);
    for (int i = 0; i < 4; ++i) feed(loud);
    const float before = analyzer.get_fft()[1];
    const double level_before = analyzer.get_level();
    feed(AudioBlock::zeros(2048, 1));
    EXPECT_NEAR(analyzer.get_fft()[1], before * c.factor, 1e-5) << c.decay;
    EXPECT_GE(analyzer.get_level(), 0.84 * level_before - 1e-12) << c.decay;
  }
}

TEST_F(SpectrumAnalysis, QuietGateAppliesToPcOnly) {
  // Below the noise floor and with a tiny spectral peak, yet loud enough after the gain settings.
  const AudioBlock faint = sine_block(2048, 64, 4.5e-5);
  analyzer.set_capture_settings(Json{{"normalize_offset", 0}, {"amplitude", 5}});
  analyzer.set_source("pc");
  feed(faint);
  EXPECT_EQ(analyzer.get_fft()[1], 0.0f);
  // The same block must show up for mic, which proves that the zero above comes from the source
  // and not from the block being too weak.
  analyzer.set_source("mic");
  analyzer.start();
  feed(faint);
  EXPECT_GT(analyzer.get_fft()[1], 0.0f);
}

TEST_F(SpectrumAnalysis, RecencyTestsUseAFloorOfTwoTenthsAndAreInclusive) {
  analyzer.set_source("pc");
  EXPECT_FALSE(analyzer.has_recent_audio());
  feed(sine_block(2048, 64, 0.5));
  // At age 0.125 a window of 0.05 passes because it is raised to 0.2. At age 0.25 a window of 0.25
  // passes on equality, while 0.05 fails even when raised.
  now += 0.125;
  EXPECT_TRUE(analyzer.has_recent_audio(0.05));
  now += 0.125;
  EXPECT_TRUE(analyzer.has_recent_audio(0.25));
  EXPECT_TRUE(analyzer.has_recent_signal(0.25));
  EXPECT_FALSE(analyzer.has_recent_audio(0.05));
  analyzer.start();
  EXPECT_FALSE(analyzer.has_recent_audio());
  EXPECT_FALSE(analyzer.has_recent_signal());
  EXPECT_EQ(analyzer.get_fft(), BandSpectrum(32, 0.0f));
}

TEST_F(SpectrumAnalysis, GetFftReturnsACopy) {
  analyzer.set_source("pc");
  feed(sine_block(2048, 64, 0.5));
  BandSpectrum copy = analyzer.get_fft();
  copy[1] = 9.0f;
  EXPECT_NEAR(analyzer.get_fft()[1], 0.24f, 1e-6);
}

TEST(SpectrumBands, GroupSizesFollowTheBinCount) {
  std::vector<float> values(32);
  // 40 frames: 21 bins, one per band; bands 21..31 stay zero. A DC block lights band 0 only.
  spectrum_band_values(std::vector<float>(40, 0.25f), "binning", values);
  EXPECT_FLOAT_EQ(values[0], std::log1p(10.0f));
  for (size_t b = 1; b < 32; ++b) EXPECT_NEAR(values[b], 0.0f, 1e-6) << b;

  // 2048 frames: band 0 holds bins 0..32 (the DC bin among 33), band 31 holds bins 993..1024.
  spectrum_band_values(std::vector<float>(2048, 1.0f), "binning", values);
  EXPECT_NEAR(values[0], std::log1p(2048.0f / 33.0f), 1e-4);
  std::vector<float> nyquist(2048);
  // Alternating signs put the whole sum of 2048 into the last bin, 1024, which shares band 31 with
  // 31 empty bins.
  for (size_t n = 0; n < nyquist.size(); ++n) nyquist[n] = n % 2 == 0 ? 1.0f : -1.0f;
  spectrum_band_values(nyquist, "binning", values);
  EXPECT_NEAR(values[31], std::log1p(2048.0f / 32.0f), 1e-4);
  EXPECT_NEAR(values[30], 0.0f, 1e-4);
}

TEST(SpectrumBands, AverageModesCombineTheGroup) {
  // 66 frames give 34 bins: bands 0 and 1 hold two bins each. A DC of 1/11 puts 6.0 in bin 0, so
  // band 0 has mean 3.0 and peak 6.0.
  std::vector<float> values(32);
  const std::vector<float> dc(66, 1.0f / 11.0f);
  // Binning gives log1p of the mean, log1p(3) = log(4); mean takes a square root of it first; peak
  // gives log1p(6) = log(7).
  spectrum_band_values(dc, "binning", values);
  EXPECT_NEAR(values[0], std::log(4.0f), 1e-5);
  spectrum_band_values(dc, "mean", values);
  EXPECT_NEAR(values[0], std::log1p(std::sqrt(3.0f)), 1e-5);
  spectrum_band_values(dc, "peak", values);
  EXPECT_NEAR(values[0], std::log(7.0f), 1e-5);
}

}  // namespace
}  // namespace brilvane
