/*
 * Checks how a group's JSON settings are resolved into typed music parameters. Words are tidied
 * and lowercased, rhythm numbers are limited to a range, and absent or unsuitable entries fall
 * back to defaults.
 */
#include "app/music/music_params.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

// Puts the settings into a fresh group state; the reader's second argument stays an empty object.
MusicParams resolve(Json params) {
  GroupState state;
  state.mode_params = std::move(params);
  return MusicParamReader().resolve(state, Json::object());
}

TEST(MusicParams, StyleAndSpreadWords) {
  const struct {
    Json params;
    const char* style;
    const char* spread_word;
  } cases[] = {
      {Json::object(), "spectrum", "ltr"},
      {{{"style", "Pulse"}}, "pulse", "ltr"},
      {{{"style", ""}}, "spectrum", "ltr"},
      {{{"style", nullptr}}, "spectrum", "ltr"},
      {{{"style", 0}}, "spectrum", "ltr"},
      {{{"direction", "RTL"}}, "spectrum", "rtl"},
      {{{"spread", ""}, {"direction", "rtl"}}, "spectrum", "ltr"},
      {{{"spread", " Center-Out "}}, "spectrum", "center_out"},
      {{{"spread", false}}, "spectrum", "ltr"},
  };
  for (const auto& c : cases) {
    // The spread key wins over direction as soon as it is present, even when empty: an empty
    // spread with direction rtl gives ltr.
    const MusicParams p = resolve(c.params);
    EXPECT_EQ(p.style, c.style) << c.params.dump();
    EXPECT_EQ(p.spread_word, c.spread_word) << c.params.dump();
  }
}

TEST(MusicParams, RhythmValuesAreClamped) {
  // Contrast 0.1 goes up to 0.6, and below decay 9.0 comes down to 0.96, so a decay can't reach 1,
  // where levels would no longer fade.
  const MusicParams low = resolve({{"music_intensity", 0.0}, {"music_contrast", 0.1}, {"music_decay", 0.1}});
  EXPECT_EQ(low.rhythm_boost, 0.5);
  EXPECT_EQ(low.rhythm_contrast, 0.6);
  EXPECT_EQ(low.rhythm_decay, 0.5);
  const MusicParams high = resolve({{"music_intensity", 9.0}, {"music_contrast", 9.0}, {"music_decay", 9.0}});
  EXPECT_EQ(high.rhythm_boost, 3.0);
  EXPECT_EQ(high.rhythm_contrast, 2.5);
  EXPECT_EQ(high.rhythm_decay, 0.96);
}

TEST(MusicParams, ColourEntry) {
  EXPECT_FALSE(resolve(Json::object()).has_color);
  EXPECT_FALSE(resolve({{"color", nullptr}}).has_color);
  // Channels are divided by 255, and the fourth value has no effect on the base colour.
  const MusicParams red = resolve({{"color", {255, 0, 0, 128}}});
  EXPECT_TRUE(red.has_color);
  EXPECT_EQ(red.base, (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
  const MusicParams text = resolve({{"color", "red"}});
  EXPECT_TRUE(text.has_color);  // present: the base-colour path with the default colour
  EXPECT_EQ(text.base, (std::array<float, 3>{90.0f / 255.0f, 205.0f / 255.0f, 1.0f}));
}

}  // namespace
}  // namespace brilvane
