// Gamma tables, plain and hue-keeping gamma, and the ambient brightness with its floor.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/controller/output_gamma.h"

namespace brilvane {
namespace {

TEST(AmbientGamma, TableEntriesRoundHalfToEven) {
  struct Case {
    double gamma;
    int index;
    int expected;
  };
  // The values follow 255 * (index / 255)^gamma, rounded: gamma 0.5 at entry 1 gives 15.97, so 16.
  // The entries 0 and 255 map to themselves.
  const std::vector<Case> cases = {
      {2.2, 0, 0},    {2.2, 64, 12},   {2.2, 128, 56}, {2.2, 192, 137}, {2.2, 255, 255}, {0.5, 1, 16},
      {0.5, 64, 128}, {0.5, 128, 181}, {5.0, 128, 8},  {5.0, 192, 62},  {0.1, 0, 0},     {0.1, 255, 255},
  };
  for (const Case& c : cases) {
    const auto lut = build_gamma_lut(c.gamma);
    // Stops the test here, since the next line dereferences the table.
    ASSERT_TRUE(lut) << c.gamma;
    EXPECT_EQ((*lut)[static_cast<size_t>(c.index)], c.expected) << "gamma " << c.gamma << " entry " << c.index;
  }
}

TEST(AmbientGamma, NoTableAtOneOrForANonFiniteGamma) {
  // Pins the tolerance around 1: a distance of 9e-7 still counts as no correction, while the 2e-6
  // below gets a table.
  for (double gamma : {1.0, 1.0 + 5e-7, 1.0 - 9e-7, std::nan("")}) EXPECT_FALSE(build_gamma_lut(gamma)) << gamma;
  EXPECT_TRUE(build_gamma_lut(1.0 + 2e-6));
}

TEST(AmbientGamma, WithoutTableEveryCorrectionReturnsTheFrameAsGiven) {
  const OutputGamma gamma(1.0);
  EXPECT_FALSE(gamma.output_gamma_lut());
  const LedFrame frame = {{200, 50, 0}, {1, 2, 3}};
  EXPECT_EQ(gamma._apply_led_gamma(frame), frame);
  EXPECT_EQ(gamma._apply_openrgb_gamma(frame), frame);
  EXPECT_EQ(gamma._apply_led_gamma_preserve_hue(frame), frame);
}

TEST(AmbientGamma, PlainAndHueKeepingGammaAtTwoPointTwo) {
  struct Case {
    Rgb input;
    Rgb hue_kept;
  };
  // The brightest channel goes through the table and the others keep their ratio to it: 200
  // becomes 149, so 50 becomes 50 * 149 / 200 = 37.25, cut to 37. A brightest channel of 255
  // leaves the colour unchanged, and one of 10 maps to 0 and blacks out the pixel.
  const std::vector<Case> cases = {
      {{200, 50, 0}, {149, 37, 0}}, {{255, 128, 0}, {255, 128, 0}}, {{40, 20, 10}, {4, 2, 1}},
      {{10, 5, 1}, {0, 0, 0}},      {{0, 0, 0}, {0, 0, 0}},         {{100, 100, 100}, {33, 33, 33}},
  };
  const OutputGamma gamma(2.2);
  for (const Case& c : cases) {
    EXPECT_EQ(gamma._apply_led_gamma_preserve_hue({c.input}), LedFrame{c.hue_kept})
        << int(c.input.r) << "," << int(c.input.g) << "," << int(c.input.b);
  }
  // Plain gamma looks up each channel alone, so the 50 that stays 37 with the hue kept drops to 7
  // here.
  EXPECT_EQ(gamma._apply_led_gamma({{200, 50, 0}}), (LedFrame{{149, 7, 0}}));
  EXPECT_EQ(gamma._apply_led_gamma({}), LedFrame{});
}

TEST(AmbientGamma, SetOutputGammaClampsAndSwapsTheTable) {
  OutputGamma gamma(9.0);
  EXPECT_DOUBLE_EQ(gamma.output_gamma(), 5.0);
  // Holds the table for gamma 5 across the change below; a swap must replace the table, not
  // rewrite it, as a reader may still be using it.
  const auto held = gamma.output_gamma_lut();
  ASSERT_TRUE(held);
  gamma.set_output_gamma(1.0);
  EXPECT_FALSE(gamma.output_gamma_lut());
  EXPECT_EQ((*held)[128], 8) << "a table already read stays whole";
  gamma.set_output_gamma(0.0);
  EXPECT_DOUBLE_EQ(gamma.output_gamma(), 0.1);
  gamma.set_output_gamma(std::nan(""));
  // NaN ends at the upper limit, not at the previous 0.1.
  EXPECT_DOUBLE_EQ(gamma.output_gamma(), 5.0);
}

TEST(AmbientGamma, AFrameIsCorrectedWithOneTableWhileTheGammaChanges) {
  OutputGamma gamma(2.2);
  std::atomic<bool> done{false};
  std::thread setter([&] {
    // Even rounds set 0.5 and odd ones 2.2, so the table keeps changing while frames are
    // corrected.
    for (int i = 0; !done.load(); ++i) gamma.set_output_gamma(i % 2 ? 2.2 : 0.5);
  });
  // One grey for all pixels makes a mix visible: 128 becomes 56 under 2.2 and 181 under 0.5, so
  // two values in one frame mean two tables.
  const LedFrame grey(38, Rgb{128, 128, 128});
  for (int i = 0; i < 2000; ++i) {
    const LedFrame out = gamma._apply_led_gamma(grey);
    ASSERT_TRUE(out == LedFrame(38, out.front())) << "a frame mixed two tables";
    ASSERT_TRUE(out.front().r == 56 || out.front().r == 181) << int(out.front().r);
  }
  // Must precede the join, as the setter loops until it sees the flag.
  done = true;
  setter.join();
}

TEST(AmbientBrightness, ScalesTruncatesAndKeepsLitChannelsLit) {
  struct Case {
    double brightness;
    Rgb input;
    Rgb expected;
  };
  // Products are truncated (3 * 0.5 = 1.5 gives 1), but a lit channel does not fall below 1 (1 *
  // 0.05 still gives 1) and a dark one stays 0. From 0.999 up the frame is unchanged: scaling
  // would have cut 9 to 8. Zero, negative and NaN brightness give black, without that floor.
  const std::vector<Case> cases = {
      {0.5, {200, 100, 3}, {100, 50, 1}},  {0.5, {255, 255, 255}, {127, 127, 127}},
      {0.05, {10, 0, 1}, {1, 0, 1}},       {0.998, {255, 128, 1}, {254, 127, 1}},
      {1.0, {255, 128, 1}, {255, 128, 1}}, {0.999, {9, 8, 7}, {9, 8, 7}},
      {7.0, {9, 8, 7}, {9, 8, 7}},         {0.0, {255, 1, 0}, {0, 0, 0}},
      {-1.0, {255, 1, 0}, {0, 0, 0}},      {std::nan(""), {255, 1, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_ambient_brightness(LedFrame{c.input}, c.brightness), LedFrame{c.expected}) << c.brightness;
  }
}

TEST(AmbientBrightness, AFlatRunBecomesRowsOfThree) {
  const std::vector<uint8_t> flat = {200, 100, 3, 255, 255, 255};
  EXPECT_EQ(apply_ambient_brightness(flat, 0.5), (LedFrame{{100, 50, 1}, {127, 127, 127}}));
  // Four bytes do not divide into colours of three, so the call must throw rather than drop the
  // rest.
  const std::vector<uint8_t> ragged = {1, 2, 3, 4};
  EXPECT_THROW(apply_ambient_brightness(ragged, 0.5), std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
