/*
 * Builds controllers from various settings and environment values and checks the state they have
 * straight after construction, without starting the output loop. The helper make_test_controller
 * returns the controller together with the path of its settings file, so a test can compare the
 * values in memory with what reached the disk. Rules with many inputs are written as tables, and a
 * new controller is built for each row so that no row inherits state from another. Construction
 * itself migrates and saves the capture settings, which is why the file is read back only
 * afterwards. The tests at the end call the static helpers and the gamma setter directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/app_controller_peer.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::read_json_file;
using testing::TestControllerSetup;

// Construction saves a file even though none was written beforehand, because the migration marker
// is missing. The defaults stay in memory and are not copied into that file, so it holds the
// marker and nothing else.
TEST(AppControllerConstruction, EmptySettingsTakeEveryDefaultAndSaveOnlyTheMarker) {
  auto c = make_test_controller({.write_settings = false});
  AppControllerTestPeer peer(*c);
  EXPECT_EQ(c->target_fps, 30);
  EXPECT_DOUBLE_EQ(c->output_gamma(), 1.0);
  EXPECT_EQ(c->output_gamma_lut(), nullptr);
  // The default hints are 3 to 1, so 40 LEDs give 40 * 3/4 = 30 for the monitor strip and leave 10
  // for the wireless group.
  EXPECT_EQ(peer.split(40), std::make_pair(30, 10));
  EXPECT_FALSE(c->running);
  EXPECT_TRUE(peer.button_monitor_alive());
  EXPECT_EQ(read_json_file(c.settings_path),
            (Json{{"capture", {{"source_auto_migration", AppController::CAPTURE_SOURCE_AUTO_MIGRATION}}}}));
  for (const char* key : AppController::GROUP_KEYS) {
    const auto state = c->group_state(key);
    EXPECT_EQ(state->mode, std::string(key) == "pc_peripheral" ? "rainbow" : "screen") << key;
    EXPECT_EQ(state->solid_color, (Rgb{255, 0, 0}));
    EXPECT_TRUE(state->mode_params.empty());
  }
}

// A rate is cut to a whole number and then has to be an accepted one: 30.9 becomes 30, while 25
// and unreadable text fall back to 10. A rate that is absent gives 30 instead. For gamma,
// ui.output_gamma and hid.led_gamma each win over openrgb.gamma, and the result is held within
// 0.1..5.0.
TEST(AppControllerConstruction, OutputRateAndGammaFromSettings) {
  struct Case {
    Json settings;
    int fps;
    double gamma;
    // Gamma 1.0 changes no colour, so no table is built for it and the pointer stays null.
    bool has_table;
  };
  const std::vector<Case> cases = {
      {{{"ui", {{"output_rate_hz", 20}}}}, 20, 1.0, false},
      {{{"ui", {{"output_rate_hz", 25}}}}, 10, 1.0, false},
      {{{"ui", {{"output_rate_hz", " 20 "}}}}, 20, 1.0, false},
      {{{"ui", {{"output_rate_hz", 30.9}}}}, 30, 1.0, false},
      {{{"ui", {{"output_rate_hz", "fast"}}}}, 10, 1.0, false},
      {{{"openrgb", {{"gamma", 2.8}}}}, 30, 2.8, true},
      {{{"ui", {{"output_gamma", 1.0}}}, {"openrgb", {{"gamma", 2.8}}}}, 30, 1.0, false},
      {{{"hid", {{"led_gamma", 2.2}}}, {"openrgb", {{"gamma", 2.8}}}}, 30, 2.2, true},
      {{{"ui", {{"output_gamma", 9}}}}, 30, 5.0, true},
      {{{"ui", {{"output_gamma", 0.01}}}}, 30, 0.1, true},
      {{{"ui", {{"output_gamma", "bright"}}}}, 30, 1.0, false},
      {{{"ui", "not an object"}, {"hid", 7}}, 30, 1.0, false},
  };
  for (const Case& test : cases) {
    auto c = make_test_controller({.settings = test.settings});
    EXPECT_EQ(c->target_fps, test.fps) << test.settings.dump();
    EXPECT_NEAR(c->output_gamma(), test.gamma, 1e-9) << test.settings.dump();
    EXPECT_EQ(c->output_gamma_lut() != nullptr, test.has_table) << test.settings.dump();
  }
}

TEST(AppControllerConstruction, CaptureRateAndEdgeBandsFromSettings) {
  struct Case {
    Json settings;
    int capture_fps;          // the smaller of capture.fps and the output rate, within 5..240
    double sampler_edge;      // edge_sample_ratio within 0.01..0.45
    double mapper_edge;       // edge_sample_ratio within 0.02..0.4
    double mapper_band;       // capture.ambient_edge_percent, else edge ratio x expand x 100
  };
  const std::vector<Case> cases = {
      {Json::object(), 30, 0.1, 0.1, 0.3},
      {{{"ui", {{"output_rate_hz", 20}}}, {"capture", {{"fps", 60}}}}, 20, 0.1, 0.1, 0.3},
      {{{"capture", {{"fps", 15}}}}, 15, 0.1, 0.1, 0.3},
      {{{"capture", {{"fps", 2}}}}, 5, 0.1, 0.1, 0.3},
      {{{"edge_sample_ratio", 0.2}, {"capture", {{"ambient_edge_expand", 2.0}}}}, 30, 0.2, 0.2, 0.4},
      {{{"edge_sample_ratio", 0.2}, {"capture", {{"ambient_edge_expand", 2.0}, {"ambient_edge_percent", 25}}}},
       30, 0.2, 0.2, 0.25},
      {{{"edge_sample_ratio", 0.9}}, 30, 0.45, 0.4, 0.8},
  };
  for (const Case& test : cases) {
    auto c = make_test_controller({.settings = test.settings});
    EXPECT_EQ(c->get_capture_status().capture_fps, test.capture_fps) << test.settings.dump();
    EXPECT_NEAR(c->screen_sampler->edge_ratio(), test.sampler_edge, 1e-9) << test.settings.dump();
    EXPECT_NEAR(c->ambient_mapper->edge_ratio(), test.mapper_edge, 1e-9) << test.settings.dump();
    EXPECT_NEAR(c->ambient_mapper->sample_ratio(), test.mapper_band, 1e-9) << test.settings.dump();
  }
}

// The monitor share is total * monitor / (monitor + wireless), rounded, and the wireless group
// takes the rest, so the two always add up to the total. With 3 to 1, 61 LEDs give 45.75, hence 46
// and 15. From two LEDs on, neither group may end up empty: 2 LEDs round to 2 and 0 but become 1
// and 1.
TEST(AppControllerConstruction, LedSplitHints) {
  struct Case {
    Json hints;
    int total;
    std::pair<int, int> split;
  };
  const std::vector<Case> cases = {
      {Json::object(), 40, {30, 10}},
      {{{"monitor_strip", 2}}, 30, {20, 10}},
      {{{"monitor_strip", 0}, {"wireless_sub", -5}}, 10, {5, 5}},  // hints count at least 1
      {{{"monitor_strip", "many"}}, 8, {6, 2}},                      // unreadable: the default
      {"not an object", 4, {3, 1}},
      {Json::object(), 1, {1, 0}},
      {Json::object(), 0, {0, 0}},
      {{{"monitor_strip", 1000}}, 5, {4, 1}},  // both groups keep at least one LED
      // Halves go to the even neighbour.
      {Json::object(), 2, {1, 1}},
      {Json::object(), 6, {4, 2}},
      {Json::object(), 10, {8, 2}},
      {Json::object(), 14, {10, 4}},
      {Json::object(), 38, {28, 10}},
      {Json::object(), 61, {46, 15}},
      {{{"monitor_strip", 1}, {"wireless_sub", 1}}, 7, {4, 3}},
      {{{"monitor_strip", 1}, {"wireless_sub", 1}}, 9, {4, 5}},
      {{{"monitor_strip", 1}, {"wireless_sub", 3}}, 6, {2, 4}},
      {{{"monitor_strip", 5}, {"wireless_sub", 0}}, 9, {8, 1}},
      {{{"monitor_strip", 5}, {"wireless_sub", 0}}, 10, {8, 2}},
      {Json::object(), -3, {0, 0}},
  };
  for (const Case& test : cases) {
    auto c = make_test_controller({.settings = {{"group_led_hints", test.hints}}});
    EXPECT_EQ(AppControllerTestPeer(*c).split(test.total), test.split) << test.hints.dump() << " " << test.total;
  }
}

// A source other than auto is reset to auto and flagged as not chosen by the user, unless the
// current marker is already stored. An older marker, or the one in capitals, does not count. A
// source that is already auto only gains the marker, and a capture section that is not an object
// is replaced by one.
TEST(AppControllerConstruction, CaptureSourceMigrationRunsOncePerMarker) {
  const std::string marker = AppController::CAPTURE_SOURCE_AUTO_MIGRATION;
  struct Case {
    Json capture;
    bool saved;
    Json expected_capture;
  };
  const std::vector<Case> cases = {
      {{{"source", "  DXGI "}}, true,
       {{"source", "auto"}, {"source_user_selected", false}, {"source_auto_migration", marker}}},
      {{{"source", "gdi"}, {"source_auto_migration", marker}}, false,
       {{"source", "gdi"}, {"source_auto_migration", marker}}},
      {{{"source", "gdi"}, {"source_auto_migration", "2025-01-01-old"}}, true,
       {{"source", "auto"}, {"source_auto_migration", marker}, {"source_user_selected", false}}},
      {{{"source", "wgc"}, {"source_auto_migration", "2026-05-08-FORCE-AUTO"}}, true,
       {{"source", "auto"}, {"source_auto_migration", marker}, {"source_user_selected", false}}},
      {{{"source", "auto"}}, true, {{"source", "auto"}, {"source_auto_migration", marker}}},
      {"broken", true, {{"source_auto_migration", marker}}},
  };
  for (const Case& test : cases) {
    // The ui section has no part in the migration; it is there to show that saving writes back the
    // whole document and not just the capture section.
    const Json settings = {{"ui", {{"theme", "dark"}}}, {"capture", test.capture}};
    auto c = make_test_controller({.settings = settings});
    const Json stored = read_json_file(c.settings_path);
    EXPECT_EQ(stored["ui"], settings["ui"]) << "other sections are kept";
    EXPECT_EQ(stored["capture"], test.expected_capture) << test.capture.dump();
    // The saved file is written pretty-printed; an untouched one keeps its original form.
    if (!test.saved) {
      // This compares parsed values, so it proves that no key was added or changed.
      // MigrationSavesExactlyOnce looks at the text itself.
      EXPECT_EQ(stored, settings);
    }
  }
}

TEST(AppControllerConstruction, MigrationSavesExactlyOnce) {
  auto first = make_test_controller({.settings = {{"capture", {{"source", "gdi"}}}}});
  // Rewrite the migrated document compactly: a second save would bring the indentation back.
  const Json migrated = read_json_file(first.settings_path);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the second controller reads it.
  std::ofstream(first.settings_path) << migrated.dump();
  // Turning write_settings off keeps the compact text in place; the second controller must start
  // from exactly this file.
  auto second = make_test_controller({.write_settings = false, .settings_path = first.settings_path});
  std::ifstream in(first.settings_path);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, migrated.dump());
}

TEST(AppControllerConstruction, FailedSaveStillYieldsAControllerAndIsTold) {
  // A settings path below a regular file can never be written.
  auto blocker = make_test_controller();
  const auto unwritable = blocker.settings_path / "sub" / "default_settings.json";
  ::testing::internal::CaptureStderr();
  // With no readable file there is no marker, so construction tries to save and fails. The error
  // stream has to be captured before this line, since the message is printed during construction.
  auto c = make_test_controller({.write_settings = false, .settings_path = unwritable});
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(c->target_fps, 30);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  // Only the fixed start of the message is matched; the reason after it depends on the system.
  EXPECT_NE(told.find("[settings] saving " + unwritable.string() + " failed: "), std::string::npos) << told;
}

// Blanks around the value are dropped, and what remains must be the text 1. It is not read as a
// number, so 01 leaves the switch off.
TEST(AppControllerConstruction, EnvironmentSwitchesMustBeExactlyOne) {
  struct Case {
    std::string value;
    bool on;
  };
  for (const Case& test : std::vector<Case>{{"1", true}, {" 1 ", true}, {"true", false}, {"01", false}, {"yes", false}}) {
    auto c = make_test_controller({.env = {{"QUORVALE_DIAG_MOCK_CAPTURE", test.value},
                                           {"QUORVALE_DIAG_DISABLE_HID", test.value},
                                           {"QUORVALE_DIAG_DISABLE_OPENRGB", test.value}}});
    EXPECT_EQ(c->_diag_mock_capture, test.on) << "'" << test.value << "'";
    EXPECT_EQ(c->_diag_disable_hid_output, test.on);
    EXPECT_EQ(c->_diag_disable_openrgb_output, test.on);
  }
  auto unset = make_test_controller();
  EXPECT_FALSE(unset->_diag_mock_capture);
}

// Values are converted on the way: the text "80" becomes the number 80 and swap_rb 1 becomes true.
// The vid stays a Json value, which lets an absent pid be told apart as null. Whether OpenRGB is
// enabled comes from the setup here, not from the settings.
TEST(AppControllerConstruction, DeviceManagerReceivesTheHidAndOpenRGBSettings) {
  auto c = make_test_controller({.settings = {{"hid", {{"vid", 6790}, {"identify_timeout_ms", "80"}}},
                                              {"openrgb", {{"host", "10.0.0.2"}, {"port", 7000}, {"swap_rb", 1}}}},
                                 .openrgb_enabled = false});
  const DeviceManagerOptions& options = c->device_manager->options;
  EXPECT_EQ(options.vid, Json(6790));
  EXPECT_TRUE(options.pid.is_null());
  EXPECT_EQ(options.identify_timeout_ms, 80);
  EXPECT_EQ(options.auto_identify_limit, 4);
  EXPECT_FALSE(options.openrgb_enabled);
  EXPECT_EQ(options.openrgb_host, "10.0.0.2");
  EXPECT_EQ(options.openrgb_port, 7000);
  EXPECT_FALSE(options.openrgb_auto_start);
  EXPECT_TRUE(options.openrgb_swap_rb);
}

// Group keys and engine modes must match exactly, with no trimming or change of case; others fall
// back to monitor_strip and rainbow.
TEST(AppControllerStatics, NormalisersAndRateCoercion) {
  EXPECT_EQ(AppController::_normalize_group_key("desk_ambient"), "desk_ambient");
  for (const char* bad : {"Desk_ambient", " desk_ambient", "", "lamp"}) {
    EXPECT_EQ(AppController::_normalize_group_key(bad), "monitor_strip") << bad;
  }
  EXPECT_EQ(AppController::_normalize_engine_mode("wave"), "wave");
  EXPECT_EQ(AppController::_normalize_engine_mode("Wave"), "rainbow");
  EXPECT_EQ(AppController::_coerce_output_fps(Json()), 10);
  EXPECT_EQ(AppController::_coerce_output_fps(Json(std::nan(""))), 10);
  // 1e300 does not fit an int, and converting it directly would be undefined in C++, so it has to
  // be turned away first.
  EXPECT_EQ(AppController::_coerce_output_fps(Json(1e300)), 10);
  // 29.9 is cut to 29, which is no accepted rate; it is not rounded up to 30.
  EXPECT_EQ(AppController::_coerce_output_fps(Json(29.9)), 10);
}

TEST(AppControllerStatics, GammaTable) {
  auto c = make_test_controller();
  // A gamma this close to 1.0 counts as neutral, so tiny rounding differences do not bring a table
  // into being.
  c->set_output_gamma(1.0 + 5e-7);
  EXPECT_EQ(c->output_gamma_lut(), nullptr);
  c->set_output_gamma(2.0);
  const auto table = c->output_gamma_lut();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((*table)[0], 0);
  EXPECT_EQ((*table)[255], 255);
  EXPECT_EQ((*table)[128], 64);  // 255 * (128/255)^2 = 64.25
  c->set_output_gamma(std::nan(""));
  ASSERT_NE(c->output_gamma_lut(), nullptr) << "NaN takes the upper bound, whose table exists";
}

}  // namespace
}  // namespace brilvane
