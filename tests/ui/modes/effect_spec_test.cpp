// Palette and scene choices as effects: the colour scaling and hue of the scene palette colours,
// every scene branch with its edge numbers, and the palette's solid and combination forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/modes/color_scaling.h"
#include "ui/modes/palette_effect.h"
#include "ui/modes/scene_effect.h"

namespace brilvane {
namespace {

// Used where values should match apart from rounding. The helper below allows 1e-4, since its
// expected numbers are partly written with few digits, such as 0.5983.
constexpr double TOLERANCE = 1e-9;

// Checks only the keys that are named; further parameters are not noticed. A missing key ends this
// helper but not the calling test, so the remaining cases still run.
void expect_numbers(const Json& params, const std::map<std::string, double>& expected, const std::string& what) {
  for (const auto& [key, value] : expected) {
    ASSERT_TRUE(params.contains(key)) << what << " lacks " << key;
    EXPECT_NEAR(params[key].get<double>(), value, 1e-4) << what << " " << key;
  }
}

TEST(ColorScaling, GainAndTintsAreLimitedAndCut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    RealColor rgb;
    double gain, warm, cool;
    ColorTriple expected;
  } cases[] = {
      {{100, 150, 200}, 1.0, 0.0, 0.0, {100, 150, 200}}, {{100.9, 0, 0}, 1.0, 0.0, 0.0, {100, 0, 0}},
      {{200, 100, 50}, 1.0, 0.9, 0.0, {234, 114, 50}},    {{200, 100, 50}, 0.95, 0.0, 0.95, {190, 95, 79}},
      {{250, 10, 0}, 1.2, 0.0, 0.0, {255, 12, 0}},        {{250, 10, 0}, 0.0, 0.0, 0.0, {0, 0, 0}},
      {{250, 10, 0}, -1.0, 0.0, 0.0, {0, 0, 0}},          {{nan, 10, 0}, 1.0, 0.0, 0.0, {255, 10, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_scale_color(c.rgb, c.gain, c.warm, c.cool), c.expected) << c.rgb[0] << " gain " << c.gain;
}

// The last two cases sit at the seam of the turn. For {255, 0, 1e-14} the hue is about -6.5e-18,
// and adding a full turn gives exactly 1.0 in a double, which must be folded back to 0. With 1e-13
// the sum can still stay just below 1.
TEST(ColorScaling, HueIsAFractionOfATurnBelowOne) {
  const struct {
    RealColor rgb;
    double hue;
  } cases[] = {{{255, 0, 0}, 0.0},       {{0, 255, 0}, 1.0 / 3},     {{0, 0, 255}, 2.0 / 3},
               {{255, 255, 0}, 1.0 / 6}, {{255, 0, 255}, 5.0 / 6},   {{0, 0, 0}, 0.0},
               {{255, 255, 255}, 0.0},   {{128, 128, 128}, 0.0},     {{300, -20, 0}, 0.0},
               {{60, 140, 255}, 0.5983}, {{96, 208, 124}, 0.375},    {{255, 122, 72}, 0.0455},
               {{255, 96, 180}, 0.9120}, {{255, 0, 1e-13}, 0.0}, {{255, 0, 1e-14}, 0.0}};
  for (const auto& c : cases) {
    const double hue = _hue_offset_from_rgb(c.rgb);
    // Hues are compared round the turn: a hair below one turn is a hair below red.
    const double apart = std::fabs(hue - c.hue);
    EXPECT_LT(std::min(apart, 1.0 - apart), 1e-4) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2] << ": " << hue;
    // The distance round the turn would accept a hue of exactly 1.0 as red, so the half-open range
    // needs a check of its own.
    EXPECT_TRUE(hue >= 0.0 && hue < 1.0) << hue;
  }
}

// The optional argument is a row index counted from 0, so 2 means "s3". It matters only when the
// key is not found: "s4" is returned whatever the fallback.
TEST(SceneEffect, OptionsFallBackToTheFirstRowOrTheGivenOne) {
  EXPECT_EQ(_scene_option_by_key(SCENE_SPEED_OPTIONS(), "s9").key, "s1");
  EXPECT_EQ(_scene_option_by_key(SCENE_SPEED_OPTIONS(), "s9", 2).key, "s3");
  EXPECT_EQ(_scene_option_by_key(SCENE_SPEED_OPTIONS(), "s4", 2).key, "s4");
}

TEST(SceneEffect, AnEmptyProfileIsTheDefaultWave) {
  const EffectSpec effect = _scene_effect_from_profile(Json::object());
  const Json expected = {{"style", "flow"},        {"sensitivity", 1.05}, {"motion", 5.2},
                         {"gain", 2.3},            {"intensity_scale", 1.0}, {"color", {60, 140, 255}},
                         {"audio_reactive", false}};
  EXPECT_EQ(effect.mode, "wave");
  EXPECT_EQ(effect.color, (ColorTriple{60, 140, 255}));
  // Equal sizes together with the loop below rule out extra parameters as well as missing ones.
  ASSERT_EQ(effect.params.size(), expected.size());
  for (const auto& [key, value] : expected.items()) {
    // Floating-point values are results of arithmetic and get a tolerance; texts, booleans and the
    // integer colour must match exactly.
    if (value.is_number_float()) EXPECT_NEAR(effect.params[key].get<double>(), value.get<double>(), TOLERANCE) << key;
    else EXPECT_EQ(effect.params[key], value) << key;
  }
  // A profile that is no object is treated as an empty one instead of failing.
  EXPECT_EQ(_scene_effect_from_profile(Json("not a map")), effect);
}

// A missing key and an unknown key go different ways. Without a speed the motion is 5.2, as in the
// empty profile; with the unknown "s0" it is the first row's 5.2 * 0.55 = 2.86. The colour
// likewise changes from the default {60, 140, 255} to {255, 122, 72}.
TEST(SceneEffect, KeysWithoutARowTakeTheFirstRowNotTheDefault) {
  const EffectSpec effect = _scene_effect_from_profile({{"palette", "nope"}, {"speed", "s0"}, {"intensity", "i0"}});
  EXPECT_EQ(effect.color, (ColorTriple{255, 122, 72}));
  expect_numbers(effect.params, {{"motion", 5.2 * 0.55}, {"intensity_scale", 0.6}}, "first rows");
}

// Strobe is a style of the wave mode, not a mode: it adds threshold and strobe_rate, which the
// other wave styles must not carry. Its threshold falls as intensity rises, from 0.46 at i1 over
// 0.44 by default to 0.415 at i5. Rainbow cases carry no colour parameter; the palette colour
// enters as hue_offset, 0.5983 being the hue of {60, 140, 255}.
TEST(SceneEffect, EachBranchWithItsEdgeNumbers) {
  const struct {
    Json profile;
    std::string mode;
    std::map<std::string, double> numbers;
    std::vector<std::string> absent;
  } cases[] = {
      {{{"style", "soft"}}, "wave", {}, {"threshold", "strobe_rate"}},
      {{{"style", "pulse"}}, "wave", {{"sensitivity", 1.05}}, {"threshold", "strobe_rate"}},
      {{{"style", "spectrum"}}, "wave", {}, {"threshold", "strobe_rate"}},
      {{{"style", "strobe"}, {"speed", "s5"}, {"intensity", "i5"}},
       "wave",
       {{"sensitivity", 1.1}, {"threshold", 0.415}, {"strobe_rate", 10.25}, {"motion", 9.1}, {"gain", 2.6}},
       {}},
      {{{"style", "strobe"}, {"intensity", "i1"}}, "wave", {{"threshold", 0.46}}, {}},
      {{{"style", "strobe"}}, "wave", {{"threshold", 0.44}}, {}},
      {{{"mode", "breathing"}, {"style", "deep"}, {"speed", "s1"}, {"intensity", "i1"}},
       "breathing",
       {{"rate", 0.3575}, {"min_level", 0.05}, {"max_level", 0.432}},
       {}},
      {{{"mode", "breathing"}, {"style", "quick"}, {"intensity", "i5"}}, "breathing", {{"max_level", 1.3}}, {}},
      {{{"mode", "meteor"}, {"style", "storm"}, {"speed", "s5"}, {"intensity", "i5"}},
       "meteor",
       {{"speed", 101.5}, {"tail", 6.0}, {"sparkle", 0.63}, {"gain", 1.55}},
       {}},
      {{{"mode", "meteor"}, {"style", "flow"}},
       "meteor",
       {{"speed", 32.0}, {"tail", 10.0}, {"sparkle", 0.115}, {"gain", 1.24}},
       {}},
      {{{"mode", "rainbow"}, {"style", "calm"}, {"speed", "s1"}}, "rainbow", {{"hue_speed", 0.08}}, {"color"}},
      {{{"mode", "rainbow"}, {"style", "neon"}, {"speed", "s5"}, {"intensity", "i5"}},
       "rainbow",
       {{"hue_speed", 0.7}, {"saturation", 1.0}, {"value", 1.0}, {"density", 1.37}, {"hue_offset", 0.5983}},
       {"color"}},
  };
  for (const auto& c : cases) {
    const EffectSpec effect = _scene_effect_from_profile(c.profile);
    EXPECT_EQ(effect.mode, c.mode) << c.profile.dump();
    expect_numbers(effect.params, c.numbers, c.profile.dump());
    for (const std::string& key : c.absent) EXPECT_FALSE(effect.params.contains(key)) << c.profile.dump() << " " << key;
  }
  // A style that the chosen mode does not know is replaced by "flow" and not passed on.
  EXPECT_EQ(_scene_effect_from_profile({{"style", "soft"}}).params["style"], "flow");  // a breathing style
  // The case table would accept a gain slightly above 2.6 because of its tolerance, so the upper
  // limit is checked strictly here.
  const EffectSpec strobe = _scene_effect_from_profile({{"style", "strobe"}, {"speed", "s5"}, {"intensity", "i5"}});
  EXPECT_LE(strobe.params["gain"].get<double>(), 2.6);  // min() keeps the sum a hair below 2.6
}

// The plain numbers agree with a gain of 1.15 on the default colour: 60 becomes 69, 140 becomes
// 161, and 255 would pass 293 but is held at 255. The tinted styles then differ from these in red
// and green.
TEST(SceneEffect, SolidTintsThePaletteColourByStyle) {
  const struct {
    Json profile;
    ColorTriple color;
  } cases[] = {
      {{{"mode", "solid"}, {"style", "fixed"}}, {69, 161, 255}},
      {{{"mode", "solid"}, {"style", "warm"}}, {94, 154, 255}},
      {{{"mode", "solid"}, {"style", "cool"}}, {57, 133, 255}},
      {{{"mode", "solid"}, {"style", "rich"}}, {81, 189, 255}},
      {{{"mode", "solid"}, {"style", "warm"}, {"palette", "sunset"}}, {255, 136, 72}},
      // Any mode the branches do not name is solid, whatever its spelling.
      {{{"mode", "Wave"}}, {69, 161, 255}},
      {{{"mode", "screen"}}, {69, 161, 255}},
      {{{"mode", ""}}, {69, 161, 255}},
  };
  for (const auto& c : cases) {
    const EffectSpec effect = _scene_effect_from_profile(c.profile);
    EXPECT_EQ(effect.mode, "solid") << c.profile.dump();
    // The parameters must be an empty object and not null; the two do not compare equal in this
    // JSON type.
    EXPECT_EQ(effect.params, Json::object()) << c.profile.dump();
    EXPECT_EQ(effect.color, c.color) << c.profile.dump();
  }
}

TEST(PaletteEffect, SolidTabsGiveTheColourAndOtherTabsTheCombination) {
  // Null and an empty object both give solid red, so a profile that was never stored still yields
  // a usable effect.
  const EffectSpec none = _palette_effect_from_profile(Json());
  EXPECT_EQ(none, (EffectSpec{.mode = "solid", .params = Json::object(), .color = {255, 0, 0}}));
  EXPECT_EQ(_palette_effect_from_profile(Json::object()), none);

  const Json colour = {{"tab", "color"}, {"color", {1, 2, 3}}, {"combo", "violet_ice"}};
  // The copy differs in the tab alone, which shows that "card" and "color" are handled alike. The
  // combination key is present in both and must have no influence.
  Json card = colour;
  card["tab"] = "card";
  EXPECT_EQ(_palette_effect_from_profile(colour), _palette_effect_from_profile(card));
  EXPECT_EQ(_palette_effect_from_profile(colour).color, (ColorTriple{1, 2, 3}));

  // The stored colour {9, 9, 9} belongs to the solid tabs and must be ignored here; the effect's
  // colour is the first colour of the combination.
  const EffectSpec berry = _palette_effect_from_profile({{"tab", "combo"}, {"combo", "berry_pop"}, {"color", {9, 9, 9}}});
  EXPECT_EQ(berry.mode, "rainbow");
  EXPECT_EQ(berry.color, (ColorTriple{255, 46, 128}));
  const Json expected = {{"palette_colors", {{255, 46, 128}, {255, 18, 102}, {198, 86, 255}, {104, 196, 255}}},
                         {"palette_step", true},
                         {"hue_speed", 0.0},
                         {"density", 1.0},
                         {"hue_offset", 0.0},
                         {"saturation", 1.0},
                         {"value", 1.0}};
  // The whole object is compared, so an additional parameter would fail as well. The hue speed of
  // 0 is part of the combination form, although the mode is called rainbow.
  EXPECT_EQ(berry.params, expected);
  // Any tab but the two solid ones is the combination form; an unknown key is the first row.
  EXPECT_EQ(_palette_effect_from_profile({{"tab", "wheel"}, {"combo", "nope"}}), berry);
  EXPECT_EQ(_palette_effect_from_profile({{"tab", "combo"}, {"combo", "violet_ice"}}).params["palette_colors"].size(), 4u);
}

}  // namespace
}  // namespace brilvane
