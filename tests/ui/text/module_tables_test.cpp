// The mode, theme, palette, music and scene tables and their captions in each language.
#include <gtest/gtest.h>

#include <set>

#include "support/scoped_env.h"
#include "ui/text/background_themes.h"
#include "ui/text/captions.h"
#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/scene_tables.h"
#include "ui/text/window_defaults.h"

namespace brilvane {
namespace {

// The cards are four bands of 30 hues, 12 degrees apart, with a rising saturation. Card 1 has hue
// 12, a fifth of the way from red to yellow: green is 183 + 72 / 5 = 197.4, cut to 197. Card 119
// is the last hue of the last band, 29 * 12 = 348 degrees, so blue is 45 + 210 / 5 = 87.
TEST(PaletteTables, CardColoursAreTruncatedHsvBands) {
  const auto& cards = PALETTE_CARD_COLORS();
  ASSERT_EQ(cards.size(), 120u);
  const std::pair<size_t, Rgb> expected[] = {
      {0, {255, 183, 183}},  {1, {255, 197, 183}},  {5, {255, 255, 183}},  {10, {183, 255, 183}},
      {15, {183, 255, 255}}, {20, {183, 183, 255}}, {25, {255, 183, 255}}, {29, {255, 183, 197}},
      {30, {255, 137, 137}}, {60, {255, 91, 91}},   {90, {255, 45, 45}},   {119, {255, 45, 87}},
  };
  for (const auto& [index, color] : expected) EXPECT_EQ(cards[index], color) << index;
  for (size_t band = 0; band < 4; ++band) {
    // Starts at the largest value a channel can have, so the first card of the band already
    // replaces it.
    uint8_t lowest = 255;
    for (size_t i = band * 30; i < band * 30 + 30; ++i) lowest = std::min({lowest, cards[i].r, cards[i].g, cards[i].b});
    EXPECT_EQ(lowest, (std::array<uint8_t, 4>{183, 137, 91, 45}[band])) << band;
  }
}

TEST(PaletteTables, CombinationsHaveFourColoursAndTheirNames) {
  const auto& combos = PALETTE_COMBINATIONS();
  ASSERT_EQ(combos.size(), 36u);
  EXPECT_EQ(combos.front().key, "berry_pop");
  EXPECT_EQ(combos.front().name, qtext("莓果电音"));
  EXPECT_EQ(combos.front().colors[3], (Rgb{104, 196, 255}));
  EXPECT_EQ(combos.back().key, "green_flash");
  std::set<std::string> keys;
  // The set drops repeated keys, so its size of 36 after the loop shows that no two combinations
  // share one. A name equal to its key would mean that the combination has no entry among the
  // names.
  for (const auto& combo : combos) {
    keys.insert(combo.key);
    EXPECT_NE(combo.name, QString::fromStdString(combo.key)) << combo.key << " has no name of its own";
  }
  EXPECT_EQ(keys.size(), 36u);
  // Addresses are compared, which shows that the lookup returns the table's own row and not an
  // equal copy. Keys match by exact case, and one that is not found gives the first combination.
  EXPECT_EQ(&_palette_combo_by_key("arena_rgb"), &combos[2]);
  EXPECT_EQ(&_palette_combo_by_key("Arena_RGB"), &combos[0]);
  // Outside Chinese the caption is made from the key: "arena_rgb" becomes "Arena Rgb", with each
  // word capitalised. Traditional Chinese shows the table's name unchanged, in simplified
  // characters. With neither key nor name the caption is "Combo".
  EXPECT_EQ(_palette_combo_display_name(combos[0], "de-DE"), "Berry Pop");
  EXPECT_EQ(_palette_combo_display_name(combos[2], "en-US"), "Arena Rgb");
  EXPECT_EQ(_palette_combo_display_name(combos[2], "zh-TW"), qtext("电竞三色"));
  EXPECT_EQ(_palette_combo_display_name(PaletteCombination{"", "", {}}, "ja-JP"), "Combo");
  EXPECT_EQ(PALETTE_TAB_ORDER[2], "combo");
}

TEST(BackgroundThemes, OrderAndStopsMatch) {
  // Stops here, since the loop uses one index for both tables.
  ASSERT_EQ(BACKGROUND_THEME_STOPS().size(), BACKGROUND_THEME_ORDER.size());
  for (size_t i = 0; i < BACKGROUND_THEME_ORDER.size(); ++i) {
    const auto& theme = BACKGROUND_THEME_STOPS()[i];
    EXPECT_EQ(theme.key, BACKGROUND_THEME_ORDER[i]);
    // Fatal for the sake of the next checks: front() and back() need at least one stop.
    ASSERT_GE(theme.stops.size(), 4u);
    ASSERT_LE(theme.stops.size(), 6u);
    EXPECT_EQ(theme.stops.front().position, 0.0) << theme.key;
    EXPECT_EQ(theme.stops.back().position, 1.0) << theme.key;
    // Positions must rise strictly, so two stops at the same place fail as well. With the ends at
    // exactly 0.0 and 1.0, the stops span the whole gradient.
    for (size_t s = 1; s < theme.stops.size(); ++s) EXPECT_LT(theme.stops[s - 1].position, theme.stops[s].position);
  }
  EXPECT_EQ(background_theme_stops("rainbow_flux").back().color, (Rgb{130, 56, 178}));
  // An unknown key yields the very stops of "aurora", not a copy. Case counts here too, so
  // "Aurora" is no theme.
  EXPECT_EQ(&background_theme_stops("nope"), &background_theme_stops("aurora"));
  EXPECT_FALSE(is_background_theme("Aurora"));
}

TEST(MusicPresets, NumberingParametersAndCaptions) {
  const auto& presets = MUSIC_PRESETS();
  ASSERT_EQ(presets.size(), 16u);
  // Numbers start at 1, so the sixteen presets reach 16 and 0 is left to mean a name that was not
  // found.
  EXPECT_EQ(music_mode_number("split_wave"), 13);
  EXPECT_EQ(music_mode_number("reverse"), 6);
  EXPECT_EQ(music_mode_number("night"), 16);
  EXPECT_EQ(music_mode_number("Rock"), 0);
  EXPECT_EQ(_music_preset_display_name(presets[12], "ja-JP"), "Opposite Wave");
  const MusicPreset& edm = presets[1];
  // Whole objects are compared, so a parameter too many fails just as a missing or changed one
  // does.
  EXPECT_EQ(edm.params, Json::parse(R"({"style": "strobe", "spread": "edge_in", "sensitivity": 1.05,
                                        "threshold": 0.38, "strobe_rate": 7.0, "color": [255, 120, 40]})"));
  EXPECT_EQ(presets[3].params, Json::parse(R"({"style": "spectrum", "spread": "ltr", "sensitivity": 1.1})"));
  for (const auto& preset : presets) {
    EXPECT_EQ(preset.mode, "wave");
    // The colour is optional, as the spectrum preset above shows. Where a preset has one, it must
    // equal the icon's colour, so that the button and the effect agree.
    if (preset.params.contains("color")) {
      EXPECT_EQ(preset.params["color"], Json({preset.icon_rgb.r, preset.icon_rgb.g, preset.icon_rgb.b}));
    }
    EXPECT_EQ(preset.icon.size(), 1) << preset.key;
  }
  EXPECT_EQ(presets[0].name, qtext("摇滚脉冲"));
  // Only the Chinese captions put the icon and two spaces before the name. Traditional Chinese
  // takes its icon from a table of its own, because 摇 is written 搖 there. A blank icon with no
  // name gives plain "Preset", without leading spaces.
  EXPECT_EQ(_music_preset_button_text(presets[0], "zh-CN"), qtext("摇  摇滚脉冲"));
  EXPECT_EQ(_music_preset_button_text(presets[0], "zh-TW"), qtext("搖  搖滾脈衝"));
  EXPECT_EQ(_music_preset_button_text(presets[0], "de-DE"), "Rock-Impuls");
  EXPECT_EQ(_music_preset_button_text(presets[7], "fr-FR"), "Edge Gather");
  EXPECT_EQ(_music_preset_button_text(MusicPreset{"unknown", "", " ", {}}, "zh-CN"), "Preset");
  EXPECT_FALSE(MUSIC_PRESET_ICON_TEXT().contains("zh-CN"));
  EXPECT_FALSE(MUSIC_PRESET_ICON_TEXT().contains("en-US"));
  EXPECT_EQ(MUSIC_PRESET_ICON_TEXT().size(), 1u);
}

TEST(SceneTables, OptionsDefaultsAndCaptions) {
  ASSERT_EQ(SCENE_MODE_OPTIONS().size(), 5u);
  for (const auto& mode : SCENE_MODE_OPTIONS()) EXPECT_EQ(SCENE_STYLE_OPTIONS(mode.key).size(), 4u) << mode.key;
  // "screen" is a mode of the window but not a scene mode, so it has no styles and gives an empty
  // list instead of an error.
  EXPECT_TRUE(SCENE_STYLE_OPTIONS("screen").empty());
  EXPECT_EQ(SCENE_STYLE_OPTIONS("meteor")[1].name, qtext("长尾"));
  EXPECT_EQ(SCENE_PALETTE_OPTIONS()[7].key, "cyber");
  EXPECT_EQ(SCENE_PALETTE_OPTIONS()[7].rgb, (Rgb{46, 152, 255}));
  EXPECT_DOUBLE_EQ(SCENE_SPEED_OPTIONS()[4].factor, 1.75);
  EXPECT_DOUBLE_EQ(SCENE_INTENSITY_OPTIONS()[0].factor, 0.6);
  for (const auto& group : SCENE_GROUP_DEFAULT_PROFILE) {
    const auto& styles = SCENE_STYLE_OPTIONS(group.mode);
    // A default must name a style of its own mode. An unknown mode fails here too, since any_of
    // over an empty list is false.
    EXPECT_TRUE(std::any_of(styles.begin(), styles.end(), [&](const auto& s) { return s.key == group.style; }))
        << group.group;
  }
  EXPECT_EQ(_scene_group_display_name("Mood", "tr-TR"), "Mood");
  EXPECT_EQ(_scene_group_display_name("Festival", "ru-RU"), qtext("События"));
  EXPECT_EQ(_scene_group_display_name("Other", "de-DE"), "Other");
  // The third argument is what comes back when the table has no caption. "x" would therefore
  // betray a missing one, while "s9", which is no speed, returns "kept".
  EXPECT_EQ(_scene_i18n(SCENE_STYLE_TEXT(), "flow", "x", "de-DE"), "Flow");
  EXPECT_EQ(_scene_i18n(SCENE_PALETTE_TEXT(), "cyber", "x", "de-DE"), "Cyber Blue");
  EXPECT_EQ(_scene_i18n(SCENE_SPEED_TEXT(), "s5", "x", "es-ES"), qtext("Muy rápido"));
  EXPECT_EQ(_scene_i18n(SCENE_SPEED_TEXT(), "s9", "kept", "es-ES"), "kept");
  EXPECT_EQ(mode_label("screen", "ja-JP"), qtext("画面同期"));
  EXPECT_EQ(mode_label("scene", "tr-TR"), "Sahne");
}

// Every caption table covers every row of its option table in every language.
TEST(SceneTables, EveryLanguageCaptionsEveryOption) {
  // Equal sizes and every key present together leave no room for a surplus caption. `keys` must
  // not repeat itself: a key listed twice would make it longer than the captions.
  const auto check = [](const CaptionTable& table, const std::vector<std::string>& keys, const char* name) {
    EXPECT_EQ(table.size(), TABLE_LANGS.size()) << name;
    for (const auto& [lang, captions] : table) {
      EXPECT_EQ(captions.size(), keys.size()) << name << " " << lang;
      for (const auto& key : keys) EXPECT_TRUE(captions.contains(key)) << name << " " << lang << " " << key;
    }
  };
  const auto keys = [](const std::vector<SceneOption>& options) {
    std::vector<std::string> out;
    for (const auto& option : options) out.push_back(option.key);
    return out;
  };
  // The styles of all modes share one caption table, so they are gathered into one list: 5 modes
  // with 4 styles make 20 keys, which must differ across modes.
  std::vector<std::string> styles, presets;
  for (const auto& mode : SCENE_MODE_OPTIONS())
    for (const auto& key : keys(SCENE_STYLE_OPTIONS(mode.key))) styles.push_back(key);
  for (const auto& preset : MUSIC_PRESETS()) presets.push_back(preset.key);
  check(MODE_LABELS(), {"screen", "music", "palette", "scene"}, "modes");
  check(MUSIC_PRESET_TEXT(), presets, "music presets");
  check(SCENE_GROUP_LABELS(), {SCENE_GROUP_KEYS.begin(), SCENE_GROUP_KEYS.end()}, "scene groups");
  check(SCENE_UI_TEXT(), {"mode", "style", "palette", "speed", "intensity"}, "scene labels");
  check(SCENE_MODE_TEXT(), keys(SCENE_MODE_OPTIONS()), "scene modes");
  check(SCENE_STYLE_TEXT(), styles, "scene styles");
  check(SCENE_PALETTE_TEXT(), keys(SCENE_PALETTE_OPTIONS()), "scene palettes");
  check(SCENE_SPEED_TEXT(), keys(SCENE_SPEED_OPTIONS()), "scene speeds");
  check(SCENE_INTENSITY_TEXT(), keys(SCENE_INTENSITY_OPTIONS()), "scene intensities");
  // The icons cannot go through `check`, which wants a row for each language; this table has zh-TW
  // alone.
  EXPECT_EQ(MUSIC_PRESET_ICON_TEXT().at("zh-TW").size(), presets.size());
}

TEST(WindowDefaults, HotkeysAndAddressesFromTheEnvironment) {
  const HotkeyBindings expected{{"toggle_power", "Ctrl+Alt+P"},  {"mode_screen", "Ctrl+Alt+1"},
                                {"mode_music", "Ctrl+Alt+2"},    {"mode_palette", "Ctrl+Alt+3"},
                                {"mode_scene", "Ctrl+Alt+4"},    {"brightness_up", "Ctrl+Alt+Up"},
                                {"brightness_down", "Ctrl+Alt+Down"}};
  EXPECT_EQ(DEFAULT_GLOBAL_HOTKEYS(), expected);
  test::ScopedEnv env;
  // The function adds the prefix "BRILVANE_" to the name it is given and trims blanks and tabs at
  // both ends. An unset variable gives an empty address.
  env.set("BRILVANE_TAWK_URL", "  https://chat.example/abc \t");
  EXPECT_EQ(address_from_environment("TAWK_URL"), "https://chat.example/abc");
  env.set("BRILVANE_TAWK_URL", std::nullopt);
  EXPECT_EQ(address_from_environment("TAWK_URL"), "");
}

}  // namespace
}  // namespace brilvane
