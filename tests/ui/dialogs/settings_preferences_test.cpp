/*
 * Checks the two directions between SettingsPreferences and the settings dialog's JSON record.
 * settings_dialog_record turns preferences and a list of themes into the record, and
 * take_over_accepted lays a returned record over the current preferences, deciding key by key what
 * a missing or unusable value means. The last test covers the table from screen speed names to
 * capture rates.
 */
#include "ui/dialogs/settings_preferences.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/dialogs/runtime_tuning.h"

namespace brilvane {
namespace {

TEST(SettingsPreferences, TheDialogRecordCarriesTheSeventeenKeysInOrder) {
  SettingsPreferences p;
  p.output_rate_hz = 20;
  p.capture_source = "gdi";
  // The themes are pairs of key and label. They come out as a list of small maps right after
  // background_theme, with the labels converted from QString to UTF-8.
  const Json record = settings_dialog_record(p, {{"aurora", QStringLiteral("Aurora")}, {"neon_nova", QStringLiteral("霓虹")}});
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"auto_start", "auto_start_admin", "start_minimized", "close_to_minimize",
                                            "game_fps_opt", "control_all_default", "debug_console", "global_hotkeys",
                                            "screen_speed", "output_rate_hz", "background_theme",
                                            "background_theme_options", "language", "capture_source",
                                            "ambient_edge_percent", "output_gamma", "update_manifest_url"}));
  EXPECT_EQ(record["background_theme_options"],
            (Json::array({{{"key", "aurora"}, {"label", "Aurora"}}, {{"key", "neon_nova"}, {"label", "霓虹"}}})));
  EXPECT_TRUE(record["output_rate_hz"].is_number_integer());
  EXPECT_EQ(record["capture_source"], "gdi");
}

// The current values differ from the fallbacks on purpose: with 30 and dxgi as the starting point,
// a result of 10 or auto can't be mistaken for a kept value.
TEST(SettingsPreferences, TakingOverKeepsWhatIsMissingAndReplacesWhatIsUnreadable) {
  SettingsPreferences current;
  current.output_rate_hz = 30;
  current.output_gamma = 2.2;
  current.ambient_edge_percent = 40.0;
  current.capture_source = "dxgi";
  // A record without keys changes nothing, and one that is no map is treated the same way.
  EXPECT_EQ(take_over_accepted(Json::object(), current), current);
  EXPECT_EQ(take_over_accepted(Json::array(), current), current);

  // The space in the capture source is not trimmed, so the text matches no item and gives auto,
  // not the current dxgi. The text off has to be understood as a word, since a plain test for
  // non-empty text would turn the hotkeys on.
  const SettingsPreferences next = take_over_accepted(
      {{"output_rate_hz", "20"}, {"output_gamma", "bright"}, {"ambient_edge_percent", std::nan("")},
       {"capture_source", "gdi "}, {"control_all_default", 0}, {"global_hotkeys", "off"}, {"language", "xx-YY"}},
      current);
  EXPECT_EQ(next.output_rate_hz, 20) << "a numeric text is read as a number";
  EXPECT_EQ(next.output_gamma, 2.2) << "no number: the current value stays";
  EXPECT_EQ(next.ambient_edge_percent, 40.0);
  EXPECT_EQ(next.capture_source, "auto") << "the selector has no such item";
  EXPECT_FALSE(next.control_all_default);
  EXPECT_FALSE(next.global_hotkeys);
  EXPECT_EQ(next.language, "xx-YY") << "taken as it is; the text look-up falls back";

  // A fraction is cut off, so 20.9 gives 20. A rate that is not offered goes to 10 and not to the
  // nearest one, as 25 shows, and unlike the gamma an unreadable rate does not keep the current
  // 30.
  for (const auto& [rate, expected] : std::vector<std::pair<Json, int>>{
           {10, 10}, {20.9, 20}, {30, 30}, {25, 10}, {"fast", 10}, {nullptr, 10}, {-20, 10}})
    EXPECT_EQ(take_over_accepted({{"output_rate_hz", rate}}, current).output_rate_hz, expected) << rate.dump();
}

// Names must match exactly: Slow with a capital gives 30, not the 15 of slow, as does a name with
// a leading space or an empty one.
TEST(SettingsPreferences, ScreenSpeedsGiveTheirCaptureRates) {
  for (const auto& [speed, fps] : std::vector<std::pair<std::string, int>>{
           {"ultra", 30}, {"fast", 30}, {"normal", 24}, {"slow", 15}, {"Slow", 30}, {" normal", 30}, {"", 30}})
    EXPECT_EQ(_speed_to_fps(speed), fps) << speed;
}

}  // namespace
}  // namespace brilvane
