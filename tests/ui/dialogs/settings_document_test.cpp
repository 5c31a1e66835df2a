/*
 * Checks write_settings_document, which writes a SettingsDocumentState into a JSON document that
 * may already hold other content. A filled state is laid over a loaded fixture and compared with a
 * written one, then sent through SettingsManager to see that number types survive the disk. The
 * other tests start from an empty document, from single capture flags and from values of the wrong
 * type, and most of them pass a default state, so their results show the defaults and what the
 * writer takes from the document itself.
 */
#include "ui/dialogs/settings_document.h"

#include <gtest/gtest.h>

#include "app/settings/settings_manager.h"
#include "engine/audio_capture_settings.h"
#include "support/app_controller_peer.h"
#include "support/source_tree.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

// The path starts at the source tree, so the tests read the fixtures where they are kept and need
// that tree at run time.
Json fixture(const char* name) {
  return testing::read_json_file(test::source_tree_dir() / "tests/ui/dialogs/fixtures" / name);
}

// Gives the keys in the order the document holds them, so comparing with a list checks the order
// of the keys as well as their names.
std::vector<std::string> keys_of(const Json& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map.items()) keys.push_back(key);
  return keys;
}

// The counterpart of settings_document_written.json: a value changed here needs the same change
// there, after rounding.
SettingsDocumentState sample_state() {
  SettingsDocumentState s;
  SettingsPreferences& p = s.preferences;
  p.language = "de-DE";
  p.auto_start = true;
  p.start_minimized = true;
  p.close_to_minimize = false;
  p.game_fps_opt = true;
  p.control_all_default = false;
  p.global_hotkeys = false;
  p.screen_speed = "normal";
  p.output_rate_hz = 20;
  p.background_theme = "ocean";
  p.capture_source = "wgc";
  p.ambient_edge_percent = 45.25;  // stored as 45.2: the exact halfway case goes to the even digit
  p.output_gamma = 2.345;          // stored as 2.35: the double lies just above the halfway point
  p.update_manifest_url = "https://updates.example/latest.json";
  // The id is text: read as a number it would lose its leading zero.
  s.machine_id = "01234567890123456789";
  s.main_mode = "music";
  s.active_device_group = "desk_ambient";
  s.group_modes = {{"monitor_strip", "screen"}, {"desk_ambient", "music"}, {"pc_peripheral", "palette"},
                   {"wireless_sub", "scene"}};
  s.music_presets = {{"monitor_strip", "rock"}, {"desk_ambient", "jazz"}};
  s.scene_profiles = {{"monitor_strip", Json{{"group", "Mood"}, {"mode", "wave"}, {"style", "flow"},
                                             {"palette", "ocean"}, {"speed", "s3"}, {"intensity", "i3"}}}};
  // The fourth key, extra, lets the comparison with the written fixture also settle what becomes
  // of a key beyond tab, color and combo.
  s.palette_profiles = {
      {"desk_ambient", Json{{"tab", "card"}, {"color", {0, 128, 255}}, {"combo", "sunrise"}, {"extra", 1}}}};
  s.music_source = "mic";
  // A negative index is still a device here. The first test requires it to come back as a whole
  // number, while the automatic device is written as null.
  s.pc_output_device_idx = -1003;
  s.pc_output_device_name = "Speakers (Loopback)";
  AudioCaptureSettings audio;
  audio.smoothing = 12;
  audio.average_mode = "peak";
  s.audio_capture_settings = audio.to_json();
  s.music_effect_settings = {{"music_intensity", 2.5}, {"music_contrast", 1.45}, {"music_decay", 0.78}};
  return s;
}

TEST(SettingsDocument, WritesTheWindowsKeysAndKeepsEverythingElseInItsPlace) {
  Json document = fixture("settings_document_loaded.json");
  write_settings_document(document, sample_state());
  EXPECT_EQ(document, fixture("settings_document_written.json")) << document.dump(2);

  // Through the store and back: the same document, whole numbers still whole numbers.
  test::TempFolder folder;
  SettingsManager store({folder / "config", folder / "bundled"}, [](const std::string&) {});
  store.save(document);
  const Json loaded = store.load();
  EXPECT_EQ(loaded, document);
  // Equality alone would not notice a changed type, because 20 and 20.0 compare as equal in JSON
  // values.
  for (const Json* number : {&loaded["target_fps"], &loaded["ui"]["output_rate_hz"], &loaded["ui"]["audio_output_index"],
                             &loaded["ui"]["audio_capture_settings"]["smoothing"]})
    EXPECT_TRUE(number->is_number_integer()) << number->dump();
  EXPECT_TRUE(loaded["capture"]["ambient_edge_percent"].is_number_float());
}

TEST(SettingsDocument, AnEmptyDocumentGainsEverySectionWithExactlyTheWindowsKeys) {
  Json document = Json::object();
  SettingsDocumentState state;
  // 0.125 is exact in binary and so a true halfway case at two decimals: it goes to the even digit
  // and gives 0.12, where rounding half up would give 0.13. The one value appears in three places:
  // ui, openrgb and hid.
  state.preferences.output_gamma = 0.125;
  write_settings_document(document, state);
  EXPECT_EQ(keys_of(document), (std::vector<std::string>{"language", "machine_id", "ui", "target_fps", "openrgb",
                                                          "update_manifest_url", "update", "capture", "hid"}));
  EXPECT_EQ(keys_of(document["ui"]),
            (std::vector<std::string>{"main_mode", "active_device_group", "group_modes", "music_presets",
                                      "scene_profiles", "palette_profiles", "auto_start", "auto_start_admin",
                                      "start_minimized", "close_to_minimize", "game_fps_opt", "control_all_default",
                                      "debug_console", "global_hotkeys", "screen_speed", "output_rate_hz",
                                      "background_theme", "output_gamma", "music_source", "audio_output_index",
                                      "audio_output_name", "audio_capture_settings", "music_effect_settings"}));
  // Whole sections are compared from here on, so an additional key in one of them fails the test
  // too.
  EXPECT_EQ(document["openrgb"], (Json{{"gamma", 0.12}}));
  EXPECT_EQ(document["hid"], (Json{{"led_gamma", 0.12}}));
  EXPECT_EQ(document["ui"]["output_gamma"], 0.12);
  EXPECT_EQ(document["update"], (Json{{"manifest_url", ""}}));
  EXPECT_EQ(document["capture"],
            (Json{{"source", "auto"}, {"source_user_selected", false}, {"ambient_edge_percent", 30.0}}));
  EXPECT_TRUE(document["ui"]["audio_output_index"].is_null()) << "the automatic output device";
  EXPECT_EQ(document["target_fps"], document["ui"]["output_rate_hz"]);
}

// The state is the same default one in each case, so the differing results can only come from the
// flag already in the document. A missing flag becomes false, and the numbers 1 and 0 become true
// and false.
TEST(SettingsDocument, TheUsersCaptureChoiceFlagIsOnlyNormalised) {
  const std::vector<std::pair<Json, bool>> cases = {
      {Json::object(), false}, {{{"source_user_selected", true}}, true}, {{{"source_user_selected", 1}}, true},
      {{{"source_user_selected", 0}}, false}, {{{"source_user_selected", false}}, false}};
  for (const auto& [capture, expected] : cases) {
    Json document = {{"capture", capture}};
    write_settings_document(document, {});
    EXPECT_EQ(document["capture"]["source_user_selected"], expected) << capture.dump();
  }
}

TEST(SettingsDocument, ASectionThatIsNoMapBecomesOneInItsPlace) {
  Json document = {{"ui", 5}, {"hid", Json::array({1})}, {"capture", "auto"}, {"kept", 1}};
  write_settings_document(document, {});
  // The four keys that were there keep their places, even where their values were replaced. The
  // sections that were missing follow in the order in which an empty document gets them.
  EXPECT_EQ(keys_of(document), (std::vector<std::string>{"ui", "hid", "capture", "kept", "language", "machine_id",
                                                          "target_fps", "openrgb", "update_manifest_url", "update"}));
  EXPECT_TRUE(document["ui"].is_object() && document["hid"].is_object() && document["capture"].is_object());
  // The array's old element is gone, and only the default gamma is left in the section.
  EXPECT_EQ(document["hid"], (Json{{"led_gamma", 1.0}}));

  // The same rule holds for the document itself: an array at the top is replaced by a map.
  Json not_a_map = Json::array();
  write_settings_document(not_a_map, {});
  EXPECT_TRUE(not_a_map.is_object());
}

}  // namespace
}  // namespace brilvane
