// The window's settings-derived state: defaults, the reading rules of each kind of value and the
// per-group profiles, read from documents without a window.
#include "ui/window/window_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/audio_capture_settings.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"

namespace brilvane {
namespace {

// The tests below count on these tables: the first key of each list, "rock" and "berry_pop", is
// the expected default of every group, and "aurora" is the expected default theme. Reordering a
// list therefore changes what the default checks see. The theme test compares exactly, so " ocean"
// with its space is no theme.
WindowSettingsTables sample_tables() {
  WindowSettingsTables tables;
  tables.music_preset_keys = {"rock", "edm", "bass"};
  tables.palette_combo_keys = {"berry_pop", "violet_ice"};
  tables.is_background_theme = [](std::string_view key) { return key == "aurora" || key == "ocean"; };
  return tables;
}

// Stands in for the process environment, so that no test depends on the variables of the machine
// it runs on. A name absent from the map reads as nullopt, which is not the same as a variable set
// to an empty text.
struct FakeEnv {
  std::map<std::string, std::string> values;
  EnvReader reader() const {
    // The map is copied into the lambda, not referred to: calls such as FakeEnv{}.reader() destroy
    // the FakeEnv while the reader lives on. A change to `values` is thus seen only by readers
    // made after it.
    return [values = values](const std::string& name) -> std::optional<std::string> {
      const auto found = values.find(name);
      return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
  }
};

// Keeps the settings alone and drops the returned document and machine_id_changed; a test that
// needs those calls read_window_settings itself. The environment is empty unless one is given.
WindowSettings read(const Json& document, const BuildVariant& variant = DEFAULT_BUILD_VARIANT,
                    const FakeEnv& env = {}) {
  return read_window_settings(document, variant, env.reader(), sample_tables()).settings;
}

Json with_ui(const Json& ui) { return Json{{"ui", ui}}; }

// Pins what a first run sees. The numeric lookups in the capture settings use a fallback that
// differs from the expected value, so a missing key fails the test instead of passing by chance.
TEST(WindowSettings, EmptyDocumentGivesTheDefaultsAndAMachineIdToSave) {
  const WindowSettingsReading reading =
      read_window_settings(Json::object(), DEFAULT_BUILD_VARIANT, FakeEnv{}.reader(), sample_tables());
  const WindowSettings& s = reading.settings;
  EXPECT_EQ(s.language, "system");
  EXPECT_FALSE(s._ui_auto_start);
  EXPECT_TRUE(s._ui_auto_power_on);
  EXPECT_EQ(s._ui_auto_power_on_delay_ms, 0);
  EXPECT_TRUE(s._ui_close_to_minimize);
  EXPECT_TRUE(s._ui_control_all_default);
  EXPECT_EQ(s._ui_screen_speed, "fast");
  EXPECT_EQ(s._ui_output_rate_hz, 10);
  EXPECT_TRUE(s._ui_global_hotkeys);
  EXPECT_TRUE(s._ui_debug_console);
  EXPECT_EQ(s._ui_background_theme, "aurora");
  // An exact comparison on purpose: in doubles 0.1 * 3.0 comes out slightly above 0.3, so the
  // result is not exactly 30. This fixes the order of the multiplication as well as its value; the
  // next line states the plain number within a tolerance.
  EXPECT_EQ(s._ui_ambient_edge_percent, 0.1 * 3.0 * 100.0);
  EXPECT_NEAR(s._ui_ambient_edge_percent, 30.0, 1e-9);
  EXPECT_EQ(s._ui_output_gamma, 1.0);
  EXPECT_EQ(s._main_mode, "screen");
  EXPECT_EQ(s._active_device_group, "monitor_strip");
  EXPECT_EQ(s._music_source, "pc");
  EXPECT_FALSE(s._pc_output_device_idx.has_value());
  EXPECT_EQ(s._music_effect_settings, MusicEffectSettings{});
  EXPECT_EQ(s._audio_capture_settings.value("amplitude", 0.0), 1.0);
  // Each group must have an entry in all four maps even when the document names none, since at()
  // throws on a missing key.
  for (const auto group : WINDOW_GROUP_KEYS) {
    EXPECT_EQ(s._group_modes.at(std::string(group)), "screen");
    EXPECT_EQ(s._group_music_presets.at(std::string(group)), "rock");
    EXPECT_EQ(s._group_scene_profiles.at(std::string(group)), default_scene_profile());
    EXPECT_EQ(s._group_palette_profiles.at(std::string(group)), default_palette_profile("berry_pop"));
  }
  // The document gave no id, so just the shape is checked: twenty characters, none of them other
  // than a digit.
  EXPECT_EQ(s._machine_id.size(), 20u);
  EXPECT_EQ(s._machine_id.find_first_not_of("0123456789"), std::string::npos);
  // The flag tells the caller that the id is not yet stored, and the returned document already
  // carries it, ready to be written.
  EXPECT_TRUE(reading.machine_id_changed);
  EXPECT_EQ(reading.document.at("machine_id"), s._machine_id);
}

// Texts are trimmed and compared without regard to case. An unknown text, null or an array yields
// the default, but an empty text is false even when the default is true. Numbers are true unless
// zero, so 2 gives true against a default of false.
TEST(WindowSettings, ToBoolReadsTextsNumbersAndFallsBackForTheRest) {
  const struct {
    Json value;
    bool default_value;
    bool expected;
  } cases[] = {
      {" YeS ", false, true}, {"maybe", true, true},  {"maybe", false, false}, {"", true, false},
      {"off", true, false},   {0.0, true, false},     {Json(), true, true},    {Json(), false, false},
      {2, false, true},       {Json::array(), true, true}, {true, false, true}, {false, true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(_to_bool(c.value, c.default_value), c.expected) << c.value.dump();
}

// A value that is no whole integer gives the fallback of 1800: "2.5" is not cut to 2. Integers are
// limited instead of refused: "-5" becomes 0 and a number too large for the type becomes
// INT32_MAX.
TEST(WindowSettings, StartupDelayReadsIntegersOnly) {
  const struct {
    std::optional<std::string> value;
    int expected;
  } cases[] = {{std::nullopt, 1800}, {"-5", 0}, {"word", 1800}, {"   ", 1800}, {" 250 ", 250},
               {"2.5", 1800},        {"+40", 40}, {"99999999999999999999", INT32_MAX}};
  for (const auto& c : cases) {
    FakeEnv env;
    // The variable carries the QUORVALE_ prefix, while startup_delay_ms is given the name without
    // it. A nullopt case leaves the map empty and so tests the unset variable.
    if (c.value) env.values["QUORVALE_STARTUP_SCAN_DELAY_MS"] = *c.value;
    EXPECT_EQ(startup_delay_ms(env.reader(), "STARTUP_SCAN_DELAY_MS", 1800), c.expected)
        << c.value.value_or("<unset>");
  }
}

TEST(WindowSettings, NumbersAreReadClampedAndFallBackInOrder) {
  // A fraction is cut off, not rounded: "20.9" gives 20, which is an accepted rate. 25 is a number
  // but no accepted rate, so it takes the default of 10 and is not moved to a neighbour.
  EXPECT_EQ(read(with_ui({{"output_rate_hz", "20.9"}}))._ui_output_rate_hz, 20);
  EXPECT_EQ(read(with_ui({{"output_rate_hz", 25}}))._ui_output_rate_hz, 10);
  EXPECT_EQ(read(with_ui({{"output_rate_hz", "fast"}}))._ui_output_rate_hz, 10);

  // The gamma falls back from the ui section to the values of hid and openrgb, and whichever is
  // used is limited to 0.1 to 5.0: 9 becomes 5.0.
  EXPECT_DOUBLE_EQ(read({{"hid", {{"led_gamma", 2.2}}}})._ui_output_gamma, 2.2);
  EXPECT_DOUBLE_EQ(read({{"openrgb", {{"gamma", 9}}}})._ui_output_gamma, 5.0);
  // With all three present the ui value wins even though it is out of range: 0.05 is raised to
  // 0.1, and the 2.2 and 2 are not consulted.
  EXPECT_DOUBLE_EQ(read({{"ui", {{"output_gamma", 0.05}}}, {"hid", {{"led_gamma", 2.2}}}, {"openrgb", {{"gamma", 2}}}})
                       ._ui_output_gamma,
                   0.1);
  // A key that is present but null still ends the search: the result is the default 1.0, not the
  // 2.2 of hid.
  EXPECT_DOUBLE_EQ(read({{"ui", {{"output_gamma", nullptr}}}, {"hid", {{"led_gamma", 2.2}}}})._ui_output_gamma, 1.0);

  // The percentage is limited to 2 to 80.
  EXPECT_DOUBLE_EQ(read({{"capture", {{"ambient_edge_percent", 95}}}})._ui_ambient_edge_percent, 80.0);
  EXPECT_DOUBLE_EQ(read({{"capture", {{"ambient_edge_percent", 1}}}})._ui_ambient_edge_percent, 2.0);
  // Without ambient_edge_percent the value is worked out from the two older-style inputs as ratio
  // * expand * 100: 0.05 * 2 * 100 = 10. An unreadable percentage, as below, ends in the same
  // product with its defaults, 0.1 * 3.0 * 100.
  EXPECT_NEAR(read({{"edge_sample_ratio", 0.05}, {"capture", {{"ambient_edge_expand", 2}}}})._ui_ambient_edge_percent,
              10.0, 1e-9);
  EXPECT_NEAR(read({{"capture", {{"ambient_edge_percent", "much"}}}})._ui_ambient_edge_percent, 30.0, 1e-9);
}

TEST(WindowSettings, KeysAreNormalisedOrFallBack) {
  EXPECT_EQ(read(with_ui({{"music_source", "MIC"}}))._music_source, "mic");
  EXPECT_EQ(read(with_ui({{"music_source", " pc "}}))._music_source, "pc");
  // A text that is not "pc" after trimming gives "mic", the empty one included. This differs from
  // a missing key or a value of another kind, which give "pc".
  EXPECT_EQ(read(with_ui({{"music_source", "speaker"}}))._music_source, "mic");
  EXPECT_EQ(read(with_ui({{"music_source", ""}}))._music_source, "mic");

  // Group keys are trimmed but keep their case, unlike the main mode further down, so the
  // upper-case spelling falls back to "monitor_strip".
  EXPECT_EQ(read(with_ui({{"active_device_group", " desk_ambient "}}))._active_device_group, "desk_ambient");
  EXPECT_EQ(read(with_ui({{"active_device_group", "DESK_AMBIENT"}}))._active_device_group, "monitor_strip");
  // Which groups are accepted depends on the build: the same stored key is kept by the default
  // variant and replaced under the lite one, so a document shared by both must not fail to read.
  EXPECT_EQ(read(with_ui({{"active_device_group", "pc_peripheral"}}))._active_device_group, "pc_peripheral");
  EXPECT_EQ(read(with_ui({{"active_device_group", "pc_peripheral"}}), LITE_BUILD_VARIANT)._active_device_group,
            "monitor_strip");

  EXPECT_EQ(read(with_ui({{"audio_output_index", "3"}}))._pc_output_device_idx, 3);
  EXPECT_EQ(read(with_ui({{"audio_output_index", 7}}))._pc_output_device_idx, 7);
  // Endpoint ids are negative: they are read back as written.
  EXPECT_EQ(read(with_ui({{"audio_output_index", -1003}}))._pc_output_device_idx, -1003);
  EXPECT_EQ(read(with_ui({{"audio_output_index", "-2001"}}))._pc_output_device_idx, -2001);
  // Small negative numbers are no endpoint ids and leave the index unset, as do fractions,
  // booleans and words. The last value does not fit in 32 bits and must be refused, not wrapped
  // round into some other index.
  for (const Json& bad : {Json(-1), Json(-999), Json(2.5), Json("three"), Json(true), Json("-2"), Json(-5000000000LL)})
    EXPECT_FALSE(read(with_ui({{"audio_output_index", bad}}))._pc_output_device_idx.has_value()) << bad.dump();
  EXPECT_EQ(read(with_ui({{"audio_output_name", " Speakers (Loopback) "}}))._pc_output_device_name, "Speakers (Loopback)");
  EXPECT_EQ(read(with_ui({{"audio_output_name", 4}}))._pc_output_device_name, "");

  EXPECT_EQ(read(with_ui({{"main_mode", " Music "}}))._main_mode, "music");
  EXPECT_EQ(read(with_ui({{"main_mode", "disco"}}))._main_mode, "screen");
  EXPECT_EQ(read(with_ui({{"background_theme", "ocean"}}))._ui_background_theme, "ocean");
  // The theme is looked up as written, without trimming, so a leading space is enough to lose it.
  EXPECT_EQ(read(with_ui({{"background_theme", " ocean"}}))._ui_background_theme, "aurora");

  // The result is built over the known groups: "SCENE" is lower-cased, the group not mentioned
  // gets the default, and the unknown "kitchen" is dropped, not carried along.
  const WindowSettings modes = read(with_ui({{"group_modes", {{"desk_ambient", "SCENE"}, {"kitchen", "music"}}}}));
  EXPECT_EQ(modes._group_modes.at("desk_ambient"), "scene");
  EXPECT_EQ(modes._group_modes.at("monitor_strip"), "screen");
  EXPECT_EQ(modes._group_modes.count("kitchen"), 0u);

  // A preset is trimmed and then looked for in the table; "x" is not there, so the first key,
  // "rock", takes its place.
  const WindowSettings presets = read(with_ui({{"music_presets", {{"monitor_strip", " edm "}, {"desk_ambient", "x"}}}}));
  EXPECT_EQ(presets._group_music_presets.at("monitor_strip"), "edm");
  EXPECT_EQ(presets._group_music_presets.at("desk_ambient"), "rock");
}

// A value of another kind is read as missing, never as its JSON text (which the next save would
// write back as a text), and a text outside its choices, however long, takes the default too.
TEST(WindowSettings, TextsOfTheWrongKindOrOutsideTheirChoicesTakeTheDefault) {
  const Json object = {{"o", 1}};
  // Each bad value is put into every one of these fields at once, and its JSON text is attached to
  // each check so that a failure tells which kind slipped through.
  for (const Json& bad : {object, Json::array({"fast"}), Json(3), Json(true)}) {
    const WindowSettings s =
        read({{"language", bad},
              {"update_manifest_url", bad},
              {"chat_url", bad},
              {"ui", {{"screen_speed", bad}, {"music_source", bad}, {"main_mode", bad}, {"group_modes", {{"desk_ambient", bad}}}}}});
    EXPECT_EQ(s.language, "system") << bad.dump();
    EXPECT_EQ(s._update_manifest_url, "") << bad.dump();
    EXPECT_EQ(s._chat_url, "") << bad.dump();
    EXPECT_EQ(s._ui_screen_speed, "fast") << bad.dump();
    EXPECT_EQ(s._music_source, "pc") << bad.dump();
    EXPECT_EQ(s._main_mode, "screen") << bad.dump();
    EXPECT_EQ(s._group_modes.at("desk_ambient"), "screen") << bad.dump();
  }
  EXPECT_EQ(read(with_ui({{"screen_speed", std::string(1 << 20, 'x')}}))._ui_screen_speed, "fast");
  EXPECT_EQ(read(with_ui({{"screen_speed", "turbo"}}))._ui_screen_speed, "fast");
  for (const char* speed : {"ultra", "fast", "normal", "slow"})
    EXPECT_EQ(read(with_ui({{"screen_speed", speed}}))._ui_screen_speed, speed);
}

// A section that is no object must neither throw when a key is looked up in it nor affect the
// others; all of them then read as if absent. The last check does the same to the whole document.
TEST(WindowSettings, SectionsOfTheWrongKindCountAsEmpty) {
  const WindowSettings s = read({{"ui", Json::array({1, 2})}, {"capture", 5}, {"hid", "x"}, {"openrgb", nullptr}});
  EXPECT_EQ(s._main_mode, "screen");
  EXPECT_TRUE(s._ui_auto_power_on);
  EXPECT_EQ(s._ui_output_gamma, 1.0);
  EXPECT_EQ(read(Json::array())._main_mode, "screen");
}

// The unreadable "lots" gives the default smoothing of 8, while the good decay beside it survives
// and also reaches the music effects, as no music_effect_settings map is given.
TEST(WindowSettings, UnreadableCaptureSettingsTakeTheDefaultsInsteadOfStoppingTheWindow) {
  const WindowSettings s = read(with_ui({{"audio_capture_settings", {{"smoothing", "lots"}, {"music_decay", 0.6}}}}));
  EXPECT_EQ(s._audio_capture_settings.value("smoothing", 0), 8);
  EXPECT_DOUBLE_EQ(s._music_effect_settings.music_decay, 0.6);
  EXPECT_DOUBLE_EQ(s._audio_capture_settings.value("music_decay", 0.0), 0.6) << "the bad value costs only itself";
}

// Numbers stored as text are read with a decimal point whatever the desktop's locale: the window
// runs with the user's locale, the headless run with C, and both must read one file alike.
void expect_numbers_stored_as_text_are_read() {
  // Covers each place where a number may be stored as text. "1,5" must be refused as a whole and
  // give the default decay: reading as far as the comma would give 1, and a comma locale would
  // give 1.5.
  const WindowSettings s = read({{"ui",
                                  {{"output_gamma", "2.2"},
                                   {"output_rate_hz", "30.0"},
                                   {"music_effect_settings", {{"music_intensity", "1.5"}, {"music_decay", " 0.6 "}}},
                                   {"audio_capture_settings", {{"amplitude", "0.8"}, {"decay", "1,5"}, {"smoothing", 12}}}}},
                                 {"capture", {{"ambient_edge_percent", "27.5"}}}});
  EXPECT_DOUBLE_EQ(s._ui_output_gamma, 2.2);
  EXPECT_EQ(s._ui_output_rate_hz, 30);
  EXPECT_DOUBLE_EQ(s._ui_ambient_edge_percent, 27.5);
  EXPECT_DOUBLE_EQ(s._music_effect_settings.music_intensity, 1.5);
  EXPECT_DOUBLE_EQ(s._music_effect_settings.music_decay, 0.6);
  EXPECT_DOUBLE_EQ(s._audio_capture_settings.value("amplitude", 0.0), 0.8);
  EXPECT_DOUBLE_EQ(s._audio_capture_settings.value("decay", 0.0), AudioCaptureSettings{}.decay) << "a comma is no point";
  EXPECT_EQ(s._audio_capture_settings.value("smoothing", 0), 12);
  EXPECT_DOUBLE_EQ(read({{"hid", {{"led_gamma", "2.8"}}}})._ui_output_gamma, 2.8);
  EXPECT_DOUBLE_EQ(read({{"openrgb", {{"gamma", "1.8"}}}})._ui_output_gamma, 1.8);
}

TEST(WindowSettings, NumbersStoredAsTextAreRead) { expect_numbers_stored_as_text_are_read(); }

TEST(WindowSettings, NumbersStoredAsTextAreReadTheSameUnderADecimalCommaLocale) {
  // Must stay in scope until the checks are done, as the locale applies while this object lives.
  // Without such a locale the checks would merely repeat the test above, hence the condition
  // before them.
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  expect_numbers_stored_as_text_are_read();
}

TEST(WindowSettings, MusicEffectsComeFromTheirOwnMapOrTheCaptureSettings) {
  // With no map of its own, the intensity is taken from the capture settings and is limited there
  // too: 9 becomes 3.0.
  EXPECT_DOUBLE_EQ(read(with_ui({{"audio_capture_settings", {{"music_intensity", 9}}}}))
                       ._music_effect_settings.music_intensity,
                   3.0);
  // Once the own map has the key, the capture settings are not asked: 0.1 is raised to the lower
  // limit 0.6, and the valid 2 is ignored.
  const WindowSettings own = read(
      with_ui({{"music_effect_settings", {{"music_contrast", 0.1}}}, {"audio_capture_settings", {{"music_contrast", 2}}}}));
  EXPECT_DOUBLE_EQ(own._music_effect_settings.music_contrast, 0.6);
  // The text "nan" may parse as a number, and NaN compares false with both limits, so limiting
  // alone would not catch it; the default 0.78 is expected.
  EXPECT_DOUBLE_EQ(read(with_ui({{"music_effect_settings", {{"music_decay", "nan"}}}}))._music_effect_settings.music_decay,
                   0.78);
}

TEST(WindowSettings, MachineIdKeepsTwentyDigitsAndSavesOnlyAChange) {
  const auto reading = [](const Json& id) {
    return read_window_settings({{"machine_id", id}}, DEFAULT_BUILD_VARIANT, FakeEnv{}.reader(), sample_tables());
  };
  // Of 25 digits the first twenty are kept. As this differs from the stored text, the change is
  // reported for saving; the exact twenty digits below come back unchanged and cause no write.
  const WindowSettingsReading long_id = reading("1234567890123456789012345");
  EXPECT_EQ(long_id.settings._machine_id, "12345678901234567890");
  EXPECT_TRUE(long_id.machine_id_changed);
  const WindowSettingsReading exact = reading("12345678901234567890");
  EXPECT_EQ(exact.settings._machine_id, "12345678901234567890");
  EXPECT_FALSE(exact.machine_id_changed);
  // A text with too few digits is hashed: the same text always gives the same id.
  EXPECT_EQ(reading("machine-7").settings._machine_id, reading(" machine-7 ").settings._machine_id);
  EXPECT_NE(reading("machine-7").settings._machine_id, reading("machine-8").settings._machine_id);
}

TEST(WindowSettings, ProfilesOverlayTheDefaultsAndPaletteChoicesAreRepaired) {
  // For each profile kind one group holds usable values and the other holds broken ones, so that a
  // repair in one group is seen not to touch the other.
  const WindowSettings s = read(with_ui({
      {"scene_profiles", {{"monitor_strip", {{"speed", "s5"}, {"extra", 1}}}, {"desk_ambient", "plain"}}},
      {"palette_profiles",
       {{"monitor_strip", {{"tab", "combo"}, {"combo", "violet_ice"}, {"color", {10, 300.7, -4}}}},
        {"desk_ambient", {{"tab", "wheel"}, {"combo", "nope"}, {"color", {1, 2}}}}}},
  }));
  // The expected profile starts from the default one, so the test holds when other defaults
  // change. An unknown key such as "extra" is kept, while the text "plain" in place of a profile
  // gives the defaults.
  Json scene = default_scene_profile();
  scene["speed"] = "s5";
  scene["extra"] = 1;
  EXPECT_EQ(s._group_scene_profiles.at("monitor_strip"), scene);
  EXPECT_EQ(s._group_scene_profiles.at("desk_ambient"), default_scene_profile());
  // Colour parts are limited to 0 to 255: 300.7 becomes 255 and -4 becomes 0. The brackets around
  // Json keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(s._group_palette_profiles.at("monitor_strip"),
            (Json{{"tab", "combo"}, {"color", {10, 255, 0}}, {"combo", "violet_ice"}}));
  // Every choice here is repaired by itself: the unknown tab becomes "color", two colour parts
  // instead of three become {255, 0, 0}, and the unknown combo becomes the table's first key.
  EXPECT_EQ(s._group_palette_profiles.at("desk_ambient"),
            (Json{{"tab", "color"}, {"color", {255, 0, 0}}, {"combo", "berry_pop"}}));
}

TEST(WindowSettings, AddressesTakeTheFirstNonEmptyCandidate) {
  // Blanks count as non-empty when the candidate is chosen and are trimmed afterwards, so this
  // text wins over the feedback address and the result is empty.
  EXPECT_EQ(read({{"tawk_chat_url", "   "}, {"feedback", {{"chat_url", "https://chat.example"}}}})._chat_url, "");
  // A value of another kind is passed over, and the search goes on to the feedback section, whose
  // address is trimmed.
  EXPECT_EQ(read({{"chat_url", false}, {"feedback", {{"crisp_url", " https://chat.example "}}}})._chat_url,
            "https://chat.example");
  EXPECT_EQ(read({{"update", {{"manifest_url", "https://u.example/m.json"}}}})._update_manifest_url,
            "https://u.example/m.json");
  // The built-in address is the last resort, used when the document names none.
  WindowSettingsTables tables = sample_tables();
  tables.builtin_chat_url = "https://built.in";
  EXPECT_EQ(read_window_settings(Json::object(), DEFAULT_BUILD_VARIANT, {}, tables).settings._chat_url,
            "https://built.in");
}

TEST(WindowSettings, BuildVariantAndEnvironmentSetTheirDefaults) {
  const WindowSettings store = read(Json::object(), LITE_BUILD_VARIANT);
  EXPECT_EQ(store._ui_auto_power_on_delay_ms, 2200);
  EXPECT_FALSE(store._ui_global_hotkeys);
  EXPECT_FALSE(store._show_full_audio_tuning);
  EXPECT_FALSE(store._openrgb_enabled);
  EXPECT_EQ(store._variant_display_name, "Lite");

  FakeEnv env;
  // The environment overrides the delay of 2200 that the lite variant sets, and the negative value
  // is raised to 0. The trace switch is trimmed before it is compared; the debug panel's is not.
  env.values = {{"QUORVALE_AUTO_POWER_ON_DELAY_MS", "-1"},
                {"QUORVALE_DEBUG_PANEL", "0"},
                {"QUORVALE_TRACE_LOG", " 1 "}};
  const WindowSettings s = read(Json::object(), LITE_BUILD_VARIANT, env);
  EXPECT_EQ(s._ui_auto_power_on_delay_ms, 0);
  EXPECT_FALSE(s._ui_debug_console);
  EXPECT_TRUE(s._trace_stream_forced);
  // The assignment replaces the whole map, so the delay and trace variables of the step before are
  // gone. " 0" is not "0" and leaves the console on, and the document's "no" below then overrides
  // that default.
  env.values = {{"QUORVALE_DEBUG_PANEL", " 0"}};
  EXPECT_TRUE(read(Json::object(), DEFAULT_BUILD_VARIANT, env)._ui_debug_console) << "compared untrimmed";
  EXPECT_FALSE(read(with_ui({{"debug_console", "no"}}), DEFAULT_BUILD_VARIANT, env)._ui_debug_console);

  // A copy of the default variant with just its two names changed, so the missing audio tuning at
  // the end must follow from the name once it is trimmed and lower-cased. A blank display name
  // becomes "Full", whatever the variant's name is.
  BuildVariant odd = DEFAULT_BUILD_VARIANT;
  odd.variant = " LITE ";
  odd.display_name = "  ";
  const WindowSettings odd_settings = read(Json::object(), odd);
  EXPECT_EQ(odd_settings._variant_name, "lite");
  EXPECT_EQ(odd_settings._variant_display_name, "Full");
  EXPECT_FALSE(odd_settings._show_full_audio_tuning);
}

}  // namespace
}  // namespace brilvane
