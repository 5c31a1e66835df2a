/*
 * Checks how the engine picks an effect by mode name, feeds it time, levels and parameters, and
 * turns the result into LED bytes. Tests that depend on time use a hand-moved clock and compare
 * engine output with a direct call of the effect passed through finish_frame. Others feed in odd
 * counts, speeds, parameters and levels, and one renders from two threads. The last tests take
 * finish_frame alone, where brightness, clamping and truncation happen.
 */
#include "engine/effect_engine.h"

#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "engine/effects/breathing.h"
#include "engine/effects/effect_frame.h"
#include "engine/effects/rainbow.h"

namespace brilvane {
namespace {

// An engine whose clock the test moves by hand.
struct ManualClockEngine {
  // Declared before the engine because the engine reads the clock while it is being built; that
  // reading, 100.0, is its time zero. The lambda holds this object's address, so an instance must
  // stay where it was created.
  double now = 100.0;
  EffectEngine engine{[this] { return now; }};
};

// Passes no levels and no parameters, so the colour argument alone decides the fill.
LedFrame solid(const EffectEngine& engine, int leds, std::array<int, 3> color, double brightness = 1.0) {
  return engine.render("solid", leds, nullptr, nullptr, nullptr, 1.0, brightness, color);
}

TEST(EffectEngine, SolidFillAppliesBrightnessThenClampsAndTruncates) {
  const EffectEngine engine;
  EXPECT_EQ(solid(engine, 5, {10, 20, 30}), LedFrame(5, Rgb{10, 20, 30}));
  // Brightness comes before the clamp: 200 times 2.0 is 400, held at 255, while 100 becomes 200.
  EXPECT_EQ(solid(engine, 2, {200, 100, 0}, 2.0), LedFrame(2, Rgb{255, 200, 0}));
  // Fractions are cut, not rounded: 127.5 gives 127 and 0.5 gives 0.
  EXPECT_EQ(solid(engine, 1, {255, 128, 1}, 0.5), LedFrame(1, Rgb{127, 64, 0}));
  EXPECT_EQ(solid(engine, 3, {255, 255, 255}, 0.0), LedFrame(3, Rgb{0, 0, 0}));
  EXPECT_EQ(solid(engine, 3, {255, 255, 255}, -1.0), LedFrame(3, Rgb{0, 0, 0}));
  EXPECT_TRUE(solid(engine, 0, {1, 2, 3}).empty());
  // A negative LED count gives an empty frame, as zero does, and must not reach a container as a
  // huge unsigned size.
  EXPECT_TRUE(solid(engine, -3, {1, 2, 3}, 2.0).empty());
}

TEST(EffectEngine, SolidColourOutOfRangeIsClamped) {
  const EffectEngine engine;
  EXPECT_EQ(solid(engine, 2, {300, -5, 10}), LedFrame(2, Rgb{255, 0, 10}));
}

TEST(EffectEngine, NonFiniteSpeedAndBrightnessCountAsOne) {
  ManualClockEngine m;
  // Some time has to pass first: at elapsed zero a wrong but finite speed would still give effect
  // time 0 and go unnoticed.
  m.now += 1.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const LedFrame reference = m.engine.render("meteor", 20, nullptr, nullptr, nullptr, 1.0, 1.0);
  EXPECT_EQ(m.engine.render("meteor", 20, nullptr, nullptr, nullptr, nan, nan), reference);
  EXPECT_EQ(m.engine.render("meteor", 20, nullptr, nullptr, nullptr, inf, -inf), reference);
}

TEST(EffectEngine, UnknownOrMiswrittenModeNamesRenderTheRainbow) {
  ManualClockEngine m;
  m.now += 2.5;
  const LedFrame rainbow = m.engine.render("rainbow", 30, nullptr, nullptr);
  // The expected frame bypasses the engine, which shows that 2.5 s on the clock reach the effect
  // as time 2.5 at the default speed.
  EXPECT_EQ(rainbow, effects::finish_frame(effects::render_rainbow(30, 2.5), 1.0));
  // Names must match exactly. A change of case, a trailing blank or newline, or an empty name
  // selects the fallback.
  for (const char* mode : {"SOLID", "screen ", "", "Wave", "breathing\n"}) {
    EXPECT_EQ(m.engine.render(mode, 30, nullptr, nullptr), rainbow) << '"' << mode << '"';
  }
}

TEST(EffectEngine, OnlyTheWaveSeesAudioLevels) {
  const EffectEngine engine;
  const BandSpectrum silence(32, 0.0f);
  // The wave blanks the strip on silent audio; without audio it keeps moving.
  EXPECT_EQ(engine.render("wave", 10, nullptr, &silence), LedFrame(10));
  EXPECT_NE(engine.render("wave", 10, nullptr, nullptr), LedFrame(10));
  // Breathing given the same silent levels still lights the strip.
  EXPECT_NE(engine.render("breathing", 10, nullptr, &silence), LedFrame(10));
}

TEST(EffectEngine, EffectTimeIsElapsedTimeTimesSpeed) {
  ManualClockEngine m;
  m.now += 1.5;
  // 1.5 s at speed 2.0 give effect time 3.0. A negative speed is not clamped and runs time
  // backwards, here to -1.5.
  EXPECT_EQ(m.engine.render("breathing", 4, nullptr, nullptr, nullptr, 2.0),
            effects::finish_frame(effects::render_breathing(4, 3.0), 1.0));
  EXPECT_EQ(m.engine.render("breathing", 4, nullptr, nullptr, nullptr, -1.0),
            effects::finish_frame(effects::render_breathing(4, -1.5), 1.0));
}

TEST(EffectEngine, SpeedZeroFreezesEveryMode) {
  ManualClockEngine m;
  const BandSpectrum levels(32, 0.5f);
  for (const char* mode : {"breathing", "meteor", "rainbow", "wave"}) {
    const LedFrame first = m.engine.render(mode, 38, nullptr, &levels, nullptr, 0.0);
    // The clock moves on, but times speed 0 the effect time stays 0. Equal frames also show that a
    // render leaves nothing behind that changes the next one.
    m.now += 0.37;
    EXPECT_EQ(m.engine.render(mode, 38, nullptr, &levels, nullptr, 0.0), first) << mode;
  }
}

TEST(EffectEngine, AbsentAndEmptyParametersGiveTheDefaults) {
  ManualClockEngine m;
  const ModeParams empty = ModeParams::object();
  // An empty list is accepted in place of an empty object and counts as no parameters.
  const ModeParams empty_list = ModeParams::array();
  const LedFrame reference = m.engine.render("meteor", 12, nullptr, nullptr, nullptr);
  EXPECT_EQ(m.engine.render("meteor", 12, nullptr, nullptr, &empty), reference);
  EXPECT_EQ(m.engine.render("meteor", 12, nullptr, nullptr, &empty_list), reference);
}

TEST(EffectEngine, StoredParametersNeverMakeRenderThrow) {
  const EffectEngine engine;
  // The values have the wrong type or shape for their keys, such as a text for a rate or a palette
  // whose second colour has two channels. Rendering has to cope without an exception.
  const ModeParams bad = {{"rate", "fast"},          {"min_level", {1, 2}}, {"color", {"a", "b", "c"}},
                          {"speed", nullptr},        {"tail", "x"},         {"sparkle", "lots"},
                          {"palette_colors", {{1, 2, 3}, {1, 2}}},          {"hue_speed", {{"a", 1}}},
                          {"sensitivity", "loud"},   {"intensity_scale", "1"}, {"silence_floor", nullptr},
                          {"threshold", "high"},     {"strobe_rate", "7"},  {"style", {1, 2}}};
  // Three bands instead of the 32 used elsewhere, one of them not a number.
  const BandSpectrum levels = {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.2f};
  for (const char* mode : {"solid", "breathing", "wave", "meteor", "screen", "rainbow"}) {
    for (const char* style : {"flow", "spectrum", "strobe", "pulse"}) {
      // A fresh copy per style: with a text in place there, the code behind that style gets to
      // meet the remaining bad values.
      ModeParams params = bad;
      params["style"] = style;
      EXPECT_NO_THROW(engine.render(mode, 38, nullptr, &levels, &params)) << mode << '/' << style;
    }
  }
}

TEST(EffectEngine, LoopAndPreviewMayRenderAtOnce) {
  // Two threads share one engine, one parameter mapping and one set of levels, as the output loop
  // and the window's previews do.
  const EffectEngine engine;
  // Engine, parameters and levels are const and shared without a lock, so render must not write to
  // them or to hidden shared state.
  const ModeParams params = {{"style", "spectrum"}, {"palette_colors", {{255, 0, 0}, {0, 0, 255}}}};
  const BandSpectrum levels(32, 0.6f);
  const auto work = [&] {
    for (int i = 0; i < 200; ++i) {
      for (const char* mode : {"wave", "rainbow", "meteor", "breathing"}) {
        EXPECT_EQ(engine.render(mode, 38, nullptr, &levels, &params).size(), 38u);
      }
    }
  };
  std::thread preview(work);
  work();
  // The worker refers to locals of this test, so it must end before they go; destroying a thread
  // that was not joined would also terminate the process.
  preview.join();
}

TEST(FinishFrame, ClampsAndTruncatesAfterBrightness) {
  using effects::DoubleRows;
  using effects::FloatRows;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(effects::finish_frame(DoubleRows{{300.0, -4.0, 127.9}}, 1.0), (LedFrame{Rgb{255, 0, 127}}));
  // 255 times 0.5 is 127.5, cut to 127; not-a-number becomes 0.
  EXPECT_EQ(effects::finish_frame(DoubleRows{{255.0, 0.99, nan}}, 0.5), (LedFrame{Rgb{127, 0, 0}}));
  // 1e30 must be clamped before it is converted, since converting a float beyond the integer range
  // is undefined.
  EXPECT_EQ(effects::finish_frame(FloatRows{{254.9f, 1e30f, -0.0f}}, 1.0), (LedFrame{Rgb{254, 255, 0}}));
  EXPECT_TRUE(effects::finish_frame(LedFrame{}, 3.0).empty());
}

TEST(FinishFrame, RoundsBrightnessToThirtyTwoBitsForThirtyTwoBitRows) {
  // 50/7 times 0.7 is 5.0 in 32-bit arithmetic but just below 5 in 64-bit.
  const float value = 50.0f / 7.0f;
  // Both rows start from the same 32-bit value, so the difference of 5 and 4 comes from the width
  // of the multiplication, made visible by truncation.
  EXPECT_EQ(effects::finish_frame(effects::FloatRows{{value, 0, 0}}, 0.7)[0].r, 5);
  EXPECT_EQ(effects::finish_frame(effects::DoubleRows{{value, 0, 0}}, 0.7)[0].r, 4);
}

}  // namespace
}  // namespace brilvane
