/*
 * Checks the two input readers of the wave effect: _safe_color, which turns loosely shaped JSON
 * into a clamped colour or nothing, and _audio_metrics, which reduces a list of levels to an
 * energy and three range averages. Both take pointers, and null is a valid input for each.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/effects/wave_helpers.h"

namespace brilvane::effects {
namespace {

// Lets tests pass a temporary Json: it lives until the call ends, and the result is held by value.
std::optional<Rgb32> safe(const Json& value) { return _safe_color(&value); }

TEST(SafeColor, ReadsAnyArrangementOfThreeNumbers) {
  EXPECT_EQ(_safe_color(nullptr), std::nullopt);
  EXPECT_EQ(safe({300, -20, 12.5}), (Rgb32{255.0f, 0.0f, 12.5f}));
  EXPECT_EQ(safe({{10, 20, 30}}), (Rgb32{10, 20, 30}));
  EXPECT_EQ(safe({{10}, {20}, {30}}), (Rgb32{10, 20, 30}));
  EXPECT_EQ(safe({255, 120, 60}), (Rgb32{255, 120, 60}));
  EXPECT_EQ(safe({12.7, 0, 0})->at(0), 12.7f);
}

// The total count of numbers is not enough: {{1, 2}, {3}} holds three but is ragged, and numeric
// text is refused too.
TEST(SafeColor, AnythingElseIsNoColour) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Json& value : {Json{1, 2}, Json{1, 2, 3, 4}, Json("red"), Json("12"), Json(12), Json(nullptr),
                            Json{{1, 2}, {3}}, Json{1, {2, 3}}, Json{"1", "2", "3"}, Json{1, nan, 3},
                            Json{{"r", 1}, {"g", 2}, {"b", 3}}, Json{Json::array(), Json::array(), Json::array()}}) {
    EXPECT_EQ(safe(value), std::nullopt) << value;
  }
}

struct MetricsCase {
  BandSpectrum levels;
  double energy, low, mid, high;
};

// Energy is 0.55 of the mean plus 0.45 of low: for bass, 0.55 * 6 / 32 + 0.45 = 0.553125. Short
// lists leave ranges without levels of their own: with three levels high equals mid, and with one
// or two both equal low.
TEST(AudioMetrics, ReducesLevelsToEnergyAndThreeBands) {
  BandSpectrum bass(32, 0.0f);
  std::fill(bass.begin(), bass.begin() + 6, 1.0f);
  const std::vector<MetricsCase> cases = {
      {BandSpectrum(32, 1.0f), 1.0, 1.0, 1.0, 1.0},
      {bass, 0.553125, 1.0, 0.0, 0.0},
      {{0.25f, 0.5f, 0.75f}, 0.44375, 0.375, 0.75, 0.75},
      {{1.0f, 0.0f, 0.5f, 0.25f}, 0.465625, 0.5, 0.5, 0.25},
      {{0.5f}, 0.5, 0.5, 0.5, 0.5},
      {{0.25f, 0.75f}, 0.5, 0.5, 0.5, 0.5},
  };
  for (const MetricsCase& c : cases) {
    const AudioMetrics m = _audio_metrics(&c.levels);
    EXPECT_NEAR(m.energy, c.energy, 1e-6) << c.levels.size();
    EXPECT_NEAR(m.low, c.low, 1e-6);
    EXPECT_NEAR(m.mid, c.mid, 1e-6);
    EXPECT_NEAR(m.high, c.high, 1e-6);
    EXPECT_EQ(m.bands, c.levels);
  }
}

TEST(AudioMetrics, NoLevelsGiveZeros) {
  const BandSpectrum empty;
  for (const BandSpectrum* input : {static_cast<const BandSpectrum*>(nullptr), &empty}) {
    const AudioMetrics m = _audio_metrics(input);
    EXPECT_EQ(m.energy + m.low + m.mid + m.high, 0.0);
    EXPECT_TRUE(m.bands.empty());
  }
}

// A bad level is zeroed, not skipped: low averages 1 and 0 to 0.5, where skipping would give 1.0.
TEST(AudioMetrics, NonFiniteLevelsCountAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const BandSpectrum levels = {1.0f, nan, inf, 0.0f};
  const AudioMetrics m = _audio_metrics(&levels);
  EXPECT_EQ(m.bands, (BandSpectrum{1.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(m.low, 0.5, 1e-7);
  EXPECT_TRUE(std::isfinite(m.energy));
}

}  // namespace
}  // namespace brilvane::effects
