/*
 * Checks the controller's per-group and global settings by calling the setters and reading back
 * what was stored. Good, out-of-range and malformed values go in; group_state and the public
 * getters show the limited or replaced result. Effects inside the controller are seen through
 * AppControllerTestPeer: the latest queued task, the palette send request, the user-facing mode
 * and the need for audio. Tests about a dropped task first install a simulated route and call
 * dispatch, because a cleared task proves something only if one was there before.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/openrgb_sdk_server.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_device;
using testing::SimulatedRoutes;

TEST(AppControllerGroups, SetterClamps) {
  auto c = make_test_controller();
  struct Case {
    double value;
    double speed;
    double brightness;
  };
  // The same number goes to both setters because their ranges differ: speed is held to 0.1 through
  // 3.0, brightness to 0.01 through 1.0. So 0.05 is raised to 0.1 as a speed but kept as a
  // brightness. NaN must land on the upper limit of both, which depends on the order of the
  // comparisons in the clamp.
  for (const Case& test : std::vector<Case>{{0.05, 0.1, 0.05}, {7, 3.0, 1.0}, {0, 0.1, 0.01}, {std::nan(""), 3.0, 1.0}}) {
    c->set_group_speed("desk_ambient", test.value);
    c->set_group_brightness("desk_ambient", test.value);
    EXPECT_DOUBLE_EQ(c->group_state("desk_ambient")->speed, test.speed) << test.value;
    EXPECT_DOUBLE_EQ(c->group_state("desk_ambient")->brightness, test.brightness) << test.value;
  }
  // Components are cut to whole numbers, not rounded, and held to 0 through 255: 254.9 gives 254,
  // -1 gives 0 and 300 gives 255.
  c->set_group_solid_color("desk_ambient", std::vector<double>{254.9, -1, 300});
  EXPECT_EQ(c->group_state("desk_ambient")->solid_color, (Rgb{254, 0, 255}));
  EXPECT_THROW(c->set_group_solid_color("desk_ambient", std::vector<double>{1, 2}), std::invalid_argument);
  EXPECT_EQ(c->group_state("desk_ambient")->solid_color, (Rgb{254, 0, 255})) << "a bad colour stores nothing";
  // The capital letter matters: this is not taken as the wave mode, and the group ends in rainbow.
  c->set_group_mode("desk_ambient", "Wave");
  EXPECT_EQ(c->group_state("desk_ambient")->mode, "rainbow");
  c->set_group_speed("lamp", 2.0);
  EXPECT_DOUBLE_EQ(c->group_state("monitor_strip")->speed, 2.0) << "an unknown group key means the monitor strip";
}

TEST(AppControllerGroups, ProfileKeepsItsOwnCopyAndClearsOnlyWhenAsked) {
  auto c = make_test_controller();
  // The caller keeps and later alters this object, so a stored reference to it would show up as
  // "changed" in the group.
  Json params = {{"style", "bars"}};
  c->set_group_profile("wireless_sub", {.mode_params = params});
  params["style"] = "changed";
  EXPECT_EQ(c->group_state("wireless_sub")->mode_params, (Json{{"style", "bars"}}));
  c->set_group_profile("wireless_sub", {.speed = 2.0});
  EXPECT_EQ(c->group_state("wireless_sub")->mode_params, (Json{{"style", "bars"}})) << "absent params stay";
  // An empty object is a present value and replaces the stored parameters, whereas a profile that
  // leaves the field out keeps them.
  c->set_group_profile("wireless_sub", {.mode_params = Json::object()});
  EXPECT_TRUE(c->group_state("wireless_sub")->mode_params.empty());
}

// A profile is one change: two setters racing on one group each get back their own whole record,
// a reader never sees one profile's mode with the other's parameters, and a refused colour stores
// none of the profile's other values.
TEST(AppControllerGroups, AProfileIsStoredWhole) {
  auto c = make_test_controller();
  // The mode is written a second time inside the parameters, so a mixture of two profiles can be
  // recognised from a single record.
  const auto profile_of = [](const char* mode) {
    return GroupProfile{.mode = mode, .mode_params = Json{{"from", mode}}, .solid_color = std::vector<double>{1, 2, 3}};
  };
  const auto whole = [](const GroupState& state) { return state.mode_params.value("from", "") == state.mode; };
  // The group needs a whole profile before the reader starts, since a state without the "from"
  // entry would be counted as mixed.
  c->set_group_profile("desk_ambient", profile_of("meteor"));
  std::atomic<bool> mixed_returned{false};
  std::atomic<bool> done{false};
  // The returned record is checked, not a fresh read: by then the other thread may rightly have
  // stored its own profile.
  const auto setter = [&](const char* mode) {
    for (int i = 0; i < 2000; ++i) {
      const auto stored = c->set_group_profile("desk_ambient", profile_of(mode));
      if (stored->mode != mode || !whole(*stored)) mixed_returned = true;
    }
  };
  std::thread reader([&] {
    int mixed_seen = 0;
    while (!done) mixed_seen += whole(*c->group_state("desk_ambient")) ? 0 : 1;
    EXPECT_EQ(mixed_seen, 0);
  });
  std::thread meteor(setter, "meteor");
  std::thread breathing(setter, "breathing");
  meteor.join();
  breathing.join();
  // Set only after both setters are joined, so the reader covers their whole run, and before the
  // reader is joined, because its loop ends on this flag alone.
  done = true;
  reader.join();
  EXPECT_FALSE(mixed_returned);

  const auto before = c->group_state("desk_ambient");
  // Mode and parameters are acceptable here and only the two-component colour is refused, so
  // storing values one by one before checking the colour would leave a visible change.
  EXPECT_THROW(c->set_group_profile("desk_ambient", {.mode = "wave", .mode_params = Json{{"from", "wave"}},
                                                     .solid_color = std::vector<double>{1, 2}}),
               std::invalid_argument);
  EXPECT_EQ(c->group_state("desk_ambient"), before);
}

TEST(AppControllerGroups, MonitorStripPaletteRequestsASendAndClearsTheRepeatedFrame) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  peer.set_primary_route(routes.open(*routes.ambient_controller("/dev/amb")),
                         make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
  peer.dispatch();
  // Without a task at this point, the null check after the profile change would pass for the wrong
  // reason.
  ASSERT_NE(peer.combined_worker().latest_task(), nullptr);
  // The flag is lowered before each step so that only the call under test can have raised it.
  peer.set_palette_send_requested(false);

  c->set_group_profile("monitor_strip", {.mode_params = Json{{"transport_ui_mode", "palette"}}});
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr);
  EXPECT_TRUE(peer.palette_send_requested());

  peer.set_palette_send_requested(false);
  // This profile carries no values at all. The strip is still in palette because the parameters
  // from the previous call stay, and that alone is enough to raise the request.
  c->set_group_profile("monitor_strip", {});
  EXPECT_TRUE(peer.palette_send_requested()) << "a profile that ends in palette always asks for a send";

  peer.set_palette_send_requested(false);
  // Brightness of another group leaves the strip's request alone, while the global brightness
  // below raises it.
  c->set_group_brightness("desk_ambient", 0.5);
  EXPECT_FALSE(peer.palette_send_requested());
  c->set_brightness(0.5);
  EXPECT_TRUE(peer.palette_send_requested());
}

TEST(AppControllerGroups, UserFacingModeFromTheEngineMode) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  for (const auto& [mode, ui_mode] : std::vector<std::pair<std::string, std::string>>{
           {"solid", "palette"}, {"rainbow", "palette"}, {"breathing", "palette"}, {"meteor", "palette"},
           {"wave", "music"}, {"screen", "screen"}}) {
    // Empty parameters remove any stored transport_ui_mode, so the answer comes from the engine
    // mode alone.
    c->set_group_profile("monitor_strip", {.mode = mode, .mode_params = Json::object()});
    EXPECT_EQ(peer.ui_mode(), ui_mode) << mode;
  }
  // An explicit transport_ui_mode wins over the engine mode, which by itself would give "music"
  // for wave. The text is trimmed and lowercased, so " Scene " reads as "scene".
  c->set_group_profile("monitor_strip", {.mode = "wave", .mode_params = Json{{"transport_ui_mode", " Scene "}}});
  EXPECT_EQ(peer.ui_mode(), "scene");
}

TEST(AppControllerGroups, AllGroupSetters) {
  auto c = make_test_controller();
  // Gives one group a parameter, so the check for empty parameters shows that set_mode removed it.
  c->set_group_profile("desk_ambient", {.mode_params = Json{{"x", 1}}});
  c->set_mode("meteor");
  // Goes through the same limit as the group setter: 10 is stored as 3.0.
  c->set_speed(10);
  c->set_solid_color(std::vector<double>{1, 2, 3});
  for (const char* key : AppController::GROUP_KEYS) {
    const auto state = c->group_state(key);
    EXPECT_EQ(state->mode, "meteor");
    EXPECT_TRUE(state->mode_params.empty());
    EXPECT_DOUBLE_EQ(state->speed, 3.0);
    EXPECT_EQ(state->solid_color, (Rgb{1, 2, 3}));
  }
  // The groups are in meteor at this point, so the result shows that an unknown mode is replaced
  // by rainbow and does not keep the previous one.
  c->set_mode("sparkle");
  EXPECT_EQ(c->group_state("pc_peripheral")->mode, "rainbow");
}

TEST(AppControllerGroups, AudioNeedFollowsWaveGroups) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  EXPECT_FALSE(peer.needs_audio());
  c->set_group_profile("pc_peripheral", {.mode = "wave"});
  EXPECT_TRUE(peer.needs_audio()) << "no OpenRGB device needed for the stream to open";
  // The mode is left out and stays wave, so the need for audio ends through audio_reactive alone.
  c->set_group_profile("pc_peripheral", {.mode_params = Json{{"audio_reactive", false}}});
  EXPECT_FALSE(peer.needs_audio());
}

TEST(AppControllerSettings, OutputRateClearsPendingOutputOnlyOnChange) {
  auto c = make_test_controller({.settings = {{"ui", {{"output_rate_hz", 20}}}}});
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  peer.route_generic_primary(routes, 4);
  peer.dispatch();
  ASSERT_NE(peer.combined_worker().latest_task(), nullptr);
  // The text is read as the number 20, which equals the rate from the settings, so the pending
  // task must survive. The change to 30 below drops it.
  c->set_output_rate_hz(Json(" 20 "));
  EXPECT_NE(peer.combined_worker().latest_task(), nullptr);
  c->set_output_rate_hz(Json(30));
  EXPECT_EQ(c->target_fps, 30);
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr);
  // An unsupported rate becomes 10: 25 neither moves to the neighbouring 20 or 30 nor keeps the
  // earlier 30.
  c->set_output_rate_hz(Json(25));
  EXPECT_EQ(c->target_fps, 10);
}

TEST(AppControllerSettings, OneGammaForEveryOutput) {
  auto c = make_test_controller();
  // The three setters write one shared value, held to 0.1 through 5.0, and NaN ends at the upper
  // limit.
  c->set_output_gamma(0);
  EXPECT_DOUBLE_EQ(c->output_gamma(), 0.1);
  c->set_led_gamma(9);
  EXPECT_DOUBLE_EQ(c->output_gamma(), 5.0);
  c->set_openrgb_gamma(1.0);
  EXPECT_DOUBLE_EQ(c->output_gamma(), 1.0);
  // A gamma of 1.0 leaves values unchanged, so there is no lookup table and users of the pointer
  // must accept null.
  EXPECT_EQ(c->output_gamma_lut(), nullptr);
  c->set_output_gamma(std::nan(""));
  EXPECT_DOUBLE_EQ(c->output_gamma(), 5.0);
}

TEST(AppControllerSettings, CaptureSourceChangeRestartsARunningOutput) {
  // Declared before the controller so that it is destroyed after it, because the status callback
  // holds a reference to it.
  std::vector<std::string> statuses;
  auto c = make_test_controller();
  c->on_status = [&](const std::string& status) { statuses.push_back(status); };
  c->set_display_index(1);
  EXPECT_TRUE(statuses.empty()) << "off: no start";
  c->start();
  c->set_capture_source("gdi");
  c->stop();
  // The middle "stopped" and "running" are the restart caused by the new source; the outer two
  // come from start and stop.
  EXPECT_EQ(statuses, (std::vector<std::string>{"running", "stopped", "running", "stopped"}));
  EXPECT_EQ(c->get_capture_status().source, "gdi");
}

// Sample mode, edge band and audio source change their owners at once, while the output keeps
// running; the edge band is the sampling band, never the edge depth the mapper was built with.
TEST(AppControllerSettings, SamplingAndAudioSourceActAtOnceWithoutARestart) {
  std::vector<std::string> statuses;
  auto c = make_test_controller();
  c->on_status = [&](const std::string& status) { statuses.push_back(status); };
  c->start();
  const double edge_ratio = c->ambient_mapper->edge_ratio();

  // The unknown "corners" is stored as "full". It follows "edge", so the fallback is seen as a
  // real change.
  for (const auto& [mode, stored] : std::vector<std::pair<std::string, std::string>>{
           {"edge", "edge"}, {"corners", "full"}, {"edge", "edge"}, {"full", "full"}}) {
    c->set_sample_mode(mode);
    EXPECT_EQ(c->screen_sampler->sample_mode(), stored) << mode;
  }
  // Percent becomes a fraction held to 0.02 through 0.8: 50 gives 0.5, 1 gives 0.02 and 95 gives
  // 0.8.
  for (const auto& [percent, ratio] :
       std::vector<std::pair<double, double>>{{50, 0.5}, {1, 0.02}, {95, 0.8}, {std::nan(""), 0.8}, {30, 0.3}}) {
    c->set_ambient_edge_percent(percent);
    EXPECT_DOUBLE_EQ(c->ambient_mapper->sample_ratio(), ratio) << percent;
  }
  EXPECT_DOUBLE_EQ(c->ambient_mapper->edge_ratio(), edge_ratio);
  // Anything unknown, such as "line-in", becomes "mic"; setting "pc" first makes that change
  // visible.
  for (const auto& [source, stored] :
       std::vector<std::pair<std::string, std::string>>{{"pc", "pc"}, {"line-in", "mic"}, {"pc", "pc"}}) {
    c->set_audio_source(source);
    EXPECT_EQ(c->audio_analyzer->source(), stored) << source;
  }

  EXPECT_TRUE(c->running);
  EXPECT_EQ(statuses, (std::vector<std::string>{"running"})) << "none of these restarts the output";
  c->stop();
}

TEST(AppControllerSettings, LiteBuildAnswersTheEnvironmentChecksItself) {
  auto lite = make_test_controller({.openrgb_enabled = false, .pawnio_enabled = false});
  const EnvReport report = lite->diagnose_environment();
  // With both features off these are fixed answers: even is_windows is true, although the full
  // controller below reports it false in the same run. Only openrgb_connected stays false.
  EXPECT_TRUE(report.is_windows && report.is_admin && report.pawnio_installed && report.openrgb_exe_found &&
              report.openrgb_sdk_listening);
  EXPECT_FALSE(report.openrgb_connected);
  EXPECT_EQ(report.summary, "variant=lite, pawnio=disabled, openrgb=disabled");
  const EnvRepairResult repair = lite->repair_environment();
  EXPECT_EQ(repair.actions, (std::vector<std::string>{"variant=lite: OpenRGB/PawnIO checks skipped"}));
  EXPECT_FALSE(repair.elevated);

  testing::OpenRGBSdkServer server({});
  // Leaving OpenRGB on is enough to get the real check, which must reach the server started above
  // on its own port.
  auto full = make_test_controller({.pawnio_enabled = false, .openrgb_port = server.port()});
  const EnvReport checked = full->diagnose_environment();
  EXPECT_FALSE(checked.is_windows) << "one feature on: the real check runs";
  EXPECT_TRUE(checked.openrgb_sdk_listening);
  EXPECT_TRUE(checked.openrgb_connected);
  EXPECT_TRUE(checked.summary.ends_with("sdk_port=True, openrgb_connected=True")) << checked.summary;
}

}  // namespace
}  // namespace brilvane
