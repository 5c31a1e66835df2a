// Reading stored mode choices back: the music levels, a group's palette profile and a group's
// scene profile, each from whatever a settings file may hold, as one table. No stored value may
// stop the window: every row must read without an exception.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/modes/group_profiles.h"
#include "ui/modes/music_effect_settings.h"

namespace brilvane {
namespace {

// Runs a table of stored JSON values through the reader for their kind and compares each result
// with the expected JSON. The kind in a row decides which branch of read_back handles it, and the
// small builders below write expected values with the full set of keys that the readers return. A
// second test calls the colour and tab helpers directly, without a profile around them.
enum class Stored { music_levels, palette_profile, scene_profile };

// All three keys are present each time, so comparing with this also shows that a level absent from
// the stored value was filled in and that foreign keys were dropped.
Json levels(double intensity, double contrast, double decay) {
  return {{"music_intensity", intensity}, {"music_contrast", contrast}, {"music_decay", decay}};
}

// Holds exactly three keys; a surplus key such as "note" surviving the repair would make the
// comparison fail.
Json palette(const char* tab, ColorTriple color, const char* combo) {
  return {{"tab", tab}, {"color", color_json(color)}, {"combo", combo}};
}

// Starts from the same default profile that read_back lays stored values over, so a row names just
// the members it is about.
Json scene_with(const Json& members) { return overlay_profile(default_scene_profile(), members); }

// What the window keeps of a stored value: the levels, or a group's profile laid over the
// default and repaired.
Json read_back(Stored kind, const Json& stored) {
  switch (kind) {
    case Stored::music_levels: return _coerce_music_effect_settings(stored).to_json();
    case Stored::palette_profile:
      // The overlay comes first and supplies absent keys: a stored tab and combination alone keep
      // the default colour 255, 0, 0. The list holds the combinations accepted as known, so
      // "violet_ice" stays while "nope" falls back to "berry_pop".
      return normalised_palette_profile(overlay_profile(default_palette_profile("berry_pop"), stored),
                                        {"berry_pop", "violet_ice"});
    // No list of palettes is passed here, and a stored palette of "nope" comes back unchanged.
    case Stored::scene_profile: return normalised_scene_profile(overlay_profile(default_scene_profile(), stored));
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return Json();
}

TEST(ProfileRepair, EveryStoredValueReadsWithoutFailing) {
  // NaN compares false with both ends of a range, so a plain clamp would let it through; its rows
  // expect the default instead.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Infinity is not clamped like a large number: an intensity of 5 gives 3.0, but an infinite one
  // gives the default 2.0.
  const double inf = std::numeric_limits<double>::infinity();
  // Zero intensity reads as 2.0, while 0.1 is raised to 0.5. For the decay, true counts as 1 and
  // is then cut to 0.96.
  const Json defaults = levels(2.0, 1.45, 0.78);
  const struct {
    const char* what;
    Stored kind;
    Json stored;
    // The whole value is compared, so both a lost and a surplus key fail the row.
    Json expected;
  } cases[] = {
      // Music levels: missing or empty values take the default, the rest is clamped.
      {"no map", Stored::music_levels, Json(), defaults},
      {"a list", Stored::music_levels, Json::array({1, 2}), defaults},
      {"an empty map", Stored::music_levels, Json::object(), defaults},
      {"zero is the default, not the minimum", Stored::music_levels, {{"music_intensity", 0}}, defaults},
      {"below the range", Stored::music_levels, {{"music_intensity", 0.1}}, levels(0.5, 1.45, 0.78)},
      {"negative", Stored::music_levels, {{"music_intensity", -1}}, levels(0.5, 1.45, 0.78)},
      {"above the range", Stored::music_levels, {{"music_intensity", 5}, {"music_decay", 1.0}},
       levels(3.0, 1.45, 0.96)},
      {"a number as text", Stored::music_levels, {{"music_contrast", "1.5"}}, levels(2.0, 1.5, 0.78)},
      {"true is one", Stored::music_levels, {{"music_decay", true}}, levels(2.0, 1.45, 0.96)},
      {"a word", Stored::music_levels, {{"music_contrast", "strong"}}, defaults},
      {"a list as a level", Stored::music_levels, {{"music_decay", Json::array({0.6})}}, defaults},
      {"not a number", Stored::music_levels, {{"music_intensity", nan}}, defaults},
      {"infinite", Stored::music_levels, {{"music_intensity", inf}, {"music_decay", -inf}}, defaults},
      {"nan as text", Stored::music_levels, {{"music_decay", "nan"}}, defaults},
      {"other keys dropped", Stored::music_levels, {{"amplitude", 3}, {"music_decay", 0.6}}, levels(2.0, 1.45, 0.6)},

      // Palette profiles: exactly tab, colour and combination, each usable.
      {"no stored profile", Stored::palette_profile, Json(), palette("color", {255, 0, 0}, "berry_pop")},
      {"a text", Stored::palette_profile, "plain", palette("color", {255, 0, 0}, "berry_pop")},
      {"a tab spelled otherwise", Stored::palette_profile, {{"tab", "Card"}}, palette("color", {255, 0, 0}, "berry_pop")},
      {"a known tab", Stored::palette_profile, {{"tab", "combo"}, {"combo", "violet_ice"}},
       palette("combo", {255, 0, 0}, "violet_ice")},
      {"too few channels", Stored::palette_profile, {{"color", {10, 20}}}, palette("color", {255, 0, 0}, "berry_pop")},
      {"fractions cut, extra channels dropped", Stored::palette_profile, {{"color", {10.9, 20, 30, 40}}},
       palette("color", {10, 20, 30}, "berry_pop")},
      {"channels clamped", Stored::palette_profile, {{"color", {300, -5, 0}}}, palette("color", {255, 0, 0}, "berry_pop")},
      {"channels as text", Stored::palette_profile, {{"color", {"10", "20", "30"}}},
       palette("color", {255, 0, 0}, "berry_pop")},
      {"a channel not a number", Stored::palette_profile, {{"color", {nan, 1, 2}}},
       palette("color", {255, 0, 0}, "berry_pop")},
      {"a colour that is a map", Stored::palette_profile, {{"color", {{"r", 1}}}},
       palette("color", {255, 0, 0}, "berry_pop")},
      {"an unknown combination", Stored::palette_profile, {{"tab", "combo"}, {"combo", "nope"}},
       palette("combo", {255, 0, 0}, "berry_pop")},
      {"a combination that is a number", Stored::palette_profile, {{"combo", 5}},
       palette("color", {255, 0, 0}, "berry_pop")},
      {"an extra key", Stored::palette_profile, {{"tab", "card"}, {"color", {1, 2, 3}}, {"note", "x"}},
       palette("card", {1, 2, 3}, "berry_pop")},

      // Scene profiles: the mode and style the page can show; the rest as stored.
      {"no stored scene", Stored::scene_profile, Json(), default_scene_profile()},
      {"a known choice", Stored::scene_profile, {{"mode", "meteor"}, {"style", "storm"}, {"speed", "s5"}},
       scene_with({{"mode", "meteor"}, {"style", "storm"}, {"speed", "s5"}})},
      {"a mode spelled otherwise", Stored::scene_profile, {{"mode", "Wave"}, {"style", "pulse"}},
       scene_with({{"mode", "wave"}, {"style", "pulse"}})},
      {"an unknown mode", Stored::scene_profile, {{"mode", "sparkle"}, {"style", "trail"}},
       scene_with({{"mode", "wave"}, {"style", "flow"}})},
      {"a style of another mode", Stored::scene_profile, {{"mode", "meteor"}, {"style", "flow"}},
       scene_with({{"mode", "meteor"}, {"style", "comet"}})},
      {"a mode that is a number", Stored::scene_profile, {{"mode", 3}}, default_scene_profile()},
      {"other keys kept as stored", Stored::scene_profile, {{"palette", "nope"}, {"extra", 1}},
       scene_with({{"palette", "nope"}, {"extra", 1}})},
  };
  for (const auto& c : cases) {
    // Declared outside the macro so that the comparison can use it. If the read throws, it stays
    // null, the comparison reports that too, and the loop goes on to the next row.
    Json actual;
    EXPECT_NO_THROW(actual = read_back(c.kind, c.stored)) << c.what;
    EXPECT_EQ(actual, c.expected) << c.what << ": " << actual.dump();
  }
}

TEST(ProfileRepair, ColoursAndTabsReadTheSameWhereverTheyAreStored) {
  // Fractions are cut, not rounded: 254.9 gives 254 and 0.5 gives 0.
  EXPECT_EQ(color_triple_of(Json::array({0.5, 254.9, 255})), (ColorTriple{0, 254, 255}));
  EXPECT_EQ(color_triple_of(Json("red")), std::nullopt);
  // An index below or past the tabs gives the same key as index 0.
  EXPECT_EQ(_palette_tab_key_from_index(-1), "color");
  EXPECT_EQ(_palette_tab_key_from_index(3), "color");
  EXPECT_EQ(_palette_tab_key_from_index(0), "color");
  EXPECT_EQ(_palette_tab_key_from_index(1), "card");
  EXPECT_EQ(_palette_tab_key_from_index(2), "combo");
}

}  // namespace
}  // namespace brilvane
