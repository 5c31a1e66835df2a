// The ambient controller's frame task as the controller builds it each frame: the one-shot power
// and set-mode reports, the colour task's timing and trace fields, the palette's one send per
// request, the installation squeeze, and frames that cannot be built.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app_controller_peer.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"
#include "transport/ambient_packet.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_device;
using testing::SimulatedRoutes;
using Signature = std::array<uint8_t, 3>;

// An ambient controller routed as the primary device of `controller`, installed on `edges` edges.
struct RoutedAmbientController {
  // Routes the device directly, without discovery. The edge count travels in the device's
  // metadata, so it is filled in before the route is set.
  RoutedAmbientController(AppController& controller, int edges) : peer(controller) {
    Device device = make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1);
    device.metadata = Json{{"edge_count", edges}};
    peer.set_primary_route(routes.open(*routes.ambient_controller("/dev/amb")), device);
  }

  // Lists the one-shot tasks in queue order. Repeating colour frames sit in latest_task() and do
  // not appear here, but the palette does, because it is queued once for a request.
  std::vector<std::string> queued_labels() {
    std::vector<std::string> labels;
    for (const auto& task : peer.combined_worker().queued_tasks()) labels.push_back(task->label);
    return labels;
  }

  // The set-mode reports queued so far, in order, as the wire carries them: the report's music
  // mode byte is never below 1, so the signature (0, 0, 0) travels as 0, 0, 1.
  std::vector<Signature> queued_modes() {
    std::vector<Signature> modes;
    for (const auto& task : peer.combined_worker().queued_tasks()) {
      // Power and palette tasks share this queue, and their payloads are not mode reports.
      if (task->label != "ambient_mode") continue;
      const auto message = _parse_ambient_packet(task->packets.at(0));
      modes.push_back({message->payload.at(0), message->payload.at(1), message->payload.at(2)});
    }
    return modes;
  }

  SimulatedRoutes routes;
  AppControllerTestPeer peer;
};

// The 38 colours carried by a colour task's two segment reports.
LedFrame colours_of(const HIDPayloadTask& task) {
  // The first report gives pixels 0 to 18 and the second 19 to 37, since a segment holds 19 pixels
  // in 57 payload bytes. at() throws on a shorter payload instead of reading past it.
  LedFrame colours;
  for (const auto& packet : task.packets) {
    const auto message = _parse_ambient_packet(packet);
    for (size_t i = 0; i < AMBIENT_SEGMENT_PIXELS; ++i) {
      const auto& p = message->payload;
      colours.push_back(Rgb{p.at(i * 3), p.at(i * 3 + 1), p.at(i * 3 + 2)});
    }
  }
  return colours;
}

// Keeps the object's own key order, so that a test can check fields by index. get<std::string>
// throws on a number, so this also demands that the values are text.
std::vector<std::pair<std::string, std::string>> trace_fields_of(const HIDPayloadTask& task) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& [key, value] : task.trace_fields.items()) fields.emplace_back(key, value.get<std::string>());
  return fields;
}

// A black screen whose lower half is white.
ScreenFrame lit_bottom_screen() {
  // All bytes start at zero, so rows 0 to 89 stay black and the loop fills rows 90 to 179.
  ScreenFrame screen{320, 180, std::vector<uint8_t>(320 * 180 * 3, 0)};
  for (int y = 90; y < 180; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = screen.pixel(x, y);
      p[0] = p[1] = p[2] = 255;
    }
  }
  return screen;
}

// The engine mode is not the mode the build reports: "wave" comes out as "music", while a
// transport_ui_mode in the params selects "palette" or "scene" whatever engine mode stands beside
// it.
void set_ui_mode(AppController& c, const std::string& engine_mode, Json params) {
  c.set_group_profile("monitor_strip", {.mode = engine_mode, .mode_params = std::move(params)});
}

TEST(AppControllerAmbient, FirstScreenFrameQueuesPowerAndModeThenRepeatsTheColours) {
  auto c = make_test_controller();
  RoutedAmbientController amb(*c, 4);
  // The build puts the one-shot reports into the worker's queue but hands the colour task back to
  // the caller, which is why no colour label is expected among the queued ones.
  const auto build = amb.peer.build_ambient_task(lit_bottom_screen());
  ASSERT_NE(build.task, nullptr);
  EXPECT_EQ(build.ui_mode, "screen");
  EXPECT_FALSE(build.skipped);
  EXPECT_EQ(amb.queued_labels(), (std::vector<std::string>{"ambient_power_on", "ambient_mode"}));
  EXPECT_EQ(amb.peer.combined_worker().queued_tasks()[0]->packet_labels, std::vector<std::string>{"power"});
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{0, 0, 1}}));
  ASSERT_NE(amb.peer.ambient_link()._ambient_last_mode_signature.load(), nullptr);
  // The stored signature keeps the raw (0, 0, 0), not the 0, 0, 1 of the wire. The next screen
  // frame compares equal to it; storing the wire form would make each frame look like a change of
  // mode and send the report again.
  EXPECT_EQ(*amb.peer.ambient_link()._ambient_last_mode_signature.load(), (AmbientModeSignature{0, 0, 0}));

  const HIDPayloadTask& task = *build.task;
  EXPECT_EQ(task.label, "ambient:screen");
  EXPECT_EQ(task.packet_labels, (std::vector<std::string>{"0x02", "0x03"}));
  EXPECT_DOUBLE_EQ(task.interval_s, 1.0 / 30);
  EXPECT_DOUBLE_EQ(task.packet_interval_s, 0.01);
  EXPECT_EQ(task.trace_tag, "ambient");
  const auto fields = trace_fields_of(task);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"mode", "screen"}));
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"capture", "on"}));
  EXPECT_EQ(fields[2].first, "render_ms");
  // The length minus the position of the point counts the point and what follows it: "0.123" has
  // length 5 and its point at 1, giving 4, so three decimals.
  EXPECT_EQ(fields[2].second.size() - fields[2].second.find('.'), 4u) << "three decimals: " << fields[2].second;
  EXPECT_EQ(fields[3], (std::pair<std::string, std::string>{"fps_cap", "0.0"})) << "no cap is in force";

  amb.peer.build_ambient_task(lit_bottom_screen());
  EXPECT_EQ(amb.queued_labels().size(), 2u) << "the second frame queues neither power-on nor set-mode";
}

TEST(AppControllerAmbient, FrameIntervalFollowsTheOutputRateAndTheDiagnosticCap) {
  struct Case {
    int output_rate;
    double diag_cap;
    double interval_s;
    const char* fps_cap;
  };
  // The interval is one over the lower of output rate and cap, where a cap of 0.0 means none. At
  // 30 and 15 that is 1/15 s; at 10 and 15 the output rate wins and the trace says 0.0. At 20 and
  // 0.5 the result would be 2 s, which is held to 1 s, yet the trace still names the 0.5 cap.
  const Case cases[] = {
      {30, 0.0, 1.0 / 30, "0.0"},  // the trace says whether a cap is in force, not the rate
      {30, 15.0, 1.0 / 15, "15.0"},
      {10, 15.0, 1.0 / 10, "0.0"},  // a cap above the output rate is no cap
      {20, 0.5, 1.0, "0.5"},         // the interval never exceeds one second
  };
  for (const Case& test : cases) {
    // A fresh controller for each case, so that neither the rate nor the cap of one row carries
    // over to the next.
    auto c = make_test_controller();
    RoutedAmbientController amb(*c, 4);
    c->set_output_rate_hz(Json(test.output_rate));
    c->ambient_rate_caps->_diag_ambient_fps_cap = test.diag_cap;
    const auto build = amb.peer.build_ambient_task();
    ASSERT_NE(build.task, nullptr);
    EXPECT_DOUBLE_EQ(build.task->interval_s, test.interval_s) << test.output_rate << " / " << test.diag_cap;
    EXPECT_EQ(build.task->trace_fields["fps_cap"], test.fps_cap) << test.output_rate << " / " << test.diag_cap;
    EXPECT_EQ(build.task->trace_fields["capture"], "off") << "no screen frame this frame";
  }
}

TEST(AppControllerAmbient, TraceFieldsKeepTheirDecimalPointUnderAGermanLocale) {
  // Declared before the controller, so that the locale is in force while the controller is built
  // and used. Formatting that follows the locale would write the cap below as "0,5".
  testing::ScopedGermanNumericLocale german;
  BRILVANE_NEEDS_SERVICE(!german.active(), "no German locale can be made here");
  auto c = make_test_controller();
  RoutedAmbientController amb(*c, 4);
  c->ambient_rate_caps->_diag_ambient_fps_cap = 0.5;
  const auto build = amb.peer.build_ambient_task();
  ASSERT_NE(build.task, nullptr);
  EXPECT_EQ(build.task->trace_fields["fps_cap"], "0.5");
  // The render time varies from run to run, so only its separator is checked and not its value.
  const std::string render_ms = build.task->trace_fields["render_ms"];
  EXPECT_EQ(render_ms.find(','), std::string::npos) << render_ms;
  EXPECT_NE(render_ms.find('.'), std::string::npos) << render_ms;
}

TEST(AppControllerAmbient, MusicFromThePcSharesTheScreenModeAndStoresThePreview) {
  auto c = make_test_controller();
  RoutedAmbientController amb(*c, 4);
  // A screen frame goes first to queue the set-mode report and store its signature; the music
  // frame then has something to match.
  amb.peer.build_ambient_task();
  set_ui_mode(*c, "wave", Json::object());
  // The preview must be empty before the music frame, or finding one afterwards would prove
  // nothing.
  EXPECT_FALSE(c->get_latest_music_preview_frame().has_value());
  const auto build = amb.peer.build_ambient_task(std::nullopt, BandSpectrum(32, 0.5f));
  ASSERT_NE(build.task, nullptr);
  EXPECT_EQ(build.ui_mode, "music");
  EXPECT_EQ(build.task->label, "ambient:music");
  // Music from the PC has the same signature as the screen mode, since the colours are still
  // computed here, so the list keeps its single entry from the first frame.
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{0, 0, 1}})) << "no set-mode for music from the PC";
  EXPECT_TRUE(c->get_latest_music_preview_frame().has_value());
}

TEST(AppControllerAmbient, ControllerMicrophoneRunsTheControllersOwnMusicMode) {
  auto c = make_test_controller();
  RoutedAmbientController amb(*c, 4);
  // Leaves a repeating colour task on the worker, so that the second dispatch has something to
  // take away.
  amb.peer.dispatch();
  ASSERT_NE(amb.peer.combined_worker().latest_task(), nullptr);
  set_ui_mode(*c, "wave", Json{{"audio_source", "controller_mic"}, {"music_mode_id", 20}});
  const auto build = amb.peer.build_ambient_task();
  // No task and not skipped means that there are deliberately no colours to send, because the
  // controller renders its own music. A skipped build also has no task, but leaves the repeating
  // one in place.
  EXPECT_EQ(build.task, nullptr);
  EXPECT_FALSE(build.skipped);
  // The requested music mode 20 reaches the wire as 16. The first byte changes from 0 to 1, so the
  // signature differs from the screen's and a second report is queued.
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{0, 0, 1}, {1, 0, 16}}));
  const auto preview = c->get_latest_music_preview_frame();
  ASSERT_TRUE(preview.has_value()) << "a fresh preview, not none";
  // The preview is 38 black pixels, one for each LED of the device, since the controller's own
  // picture is not rendered here.
  EXPECT_EQ(*preview, LedFrame(38));
  amb.peer.dispatch();
  EXPECT_EQ(amb.peer.combined_worker().latest_task(), nullptr) << "the earlier colours stop repeating";
  EXPECT_TRUE(amb.peer.has_primary_route());
}

TEST(AppControllerAmbient, UnreadableMusicModeIdTakesItsDefaultWithoutResendingEveryFrame) {
  auto c = make_test_controller();
  RoutedAmbientController amb(*c, 4);
  set_ui_mode(*c, "wave", Json{{"audio_source", "mic"}, {"music_mode_id", "abc"}});
  // Two frames with the same unreadable id: the fallback has to give the same signature both
  // times, or the second frame would queue another set-mode report.
  amb.peer.dispatch();
  amb.peer.dispatch();
  EXPECT_TRUE(amb.peer.has_primary_route());
  EXPECT_EQ(amb.queued_labels(), (std::vector<std::string>{"ambient_power_on", "ambient_mode"}));
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{1, 0, 1}}));

  // A readable id changes the signature from the fallback's, so exactly one more report follows,
  // carrying 5.
  set_ui_mode(*c, "wave", Json{{"audio_source", "mic"}, {"music_mode_id", 5}});
  amb.peer.dispatch();
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{1, 0, 1}, {1, 0, 5}}));
}

// The ambient lines are thinned to one each 0.25 s, but a send that waited half a frame or more for
// the port (a background rescan held it up) is always traced: it is what the diagnosis looks for.
TEST(AppControllerAmbient, ASendHeldUpForThePortIsTracedThroughTheRateLimit) {
  auto c = make_test_controller();
  std::vector<std::string> lines;
  c->on_trace = [&lines](const std::string& line) { lines.push_back(line); };
  AppControllerTestPeer peer(*c);
  HIDPayloadTask frame;
  frame.packets = {{1}, {2}};
  frame.packet_labels = {"0x02", "0x03"};
  // At 1/30 s a frame lasts 33.3 ms and half of it is about 16.7 ms. The two ordinary sends total
  // 10.02 ms, while the third takes 359.633 ms and so passes the limit.
  frame.interval_s = 1.0 / 30.0;
  frame.trace_tag = "ambient";
  peer.report_hid_send("combined", frame, 33.3, 10.02, {0.01, 0.01}, 10.0);
  peer.report_hid_send("combined", frame, 33.3, 10.02, {0.01, 0.01}, 10.0);  // thinned out
  peer.report_hid_send("combined", frame, 392.8, 359.633, {0.006, 0.004}, 10.0);
  // The first and the third send are traced. The third follows at once, well inside the 0.25 s in
  // which the second was dropped.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("total_ms=359.633"), std::string::npos) << lines[1];
}

TEST(AppControllerAmbient, FrameThatCannotBeBuiltIsSkippedAndTracedAndKeepsTheRoute) {
  auto c = make_test_controller();
  std::vector<std::string> lines;
  c->on_trace = [&lines](const std::string& line) { lines.push_back(line); };
  RoutedAmbientController amb(*c, 4);
  set_ui_mode(*c, "rainbow", Json{{"transport_ui_mode", "scene"}});
  amb.peer.dispatch();
  // The task is kept by pointer, so that the later checks can tell the very same task from a new
  // one with equal colours.
  const auto repeating = amb.peer.combined_worker().latest_task();
  ASSERT_NE(repeating, nullptr);
  // Empties the queue of the first frame's power and mode reports, then puts the repeating task
  // back, so that whatever is queued later comes from the frames that follow.
  amb.peer.combined_worker().clear_pending();
  amb.peer.combined_worker().submit_latest(repeating);

  // The installation's stored edge count cannot be read: the scene frame cannot be laid out.
  amb.peer.set_ambient_layout(AmbientLayoutFit([]() -> int { throw std::runtime_error("edge count unreadable"); }));
  const auto build = amb.peer.build_ambient_task();
  EXPECT_TRUE(build.skipped);
  EXPECT_EQ(build.task, nullptr);
  EXPECT_EQ(build.ui_mode, "scene");
  // The first dispatch had set both. The failed build clears them again, which is what makes the
  // next frame that can be built queue power and mode anew.
  EXPECT_FALSE(amb.peer.ambient_link()._ambient_power_on);
  EXPECT_EQ(amb.peer.ambient_link()._ambient_last_mode_signature.load(), nullptr);
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match at the start only, so this tests for a prefix.
  EXPECT_EQ(lines.back().rfind("[trace:ambient_skipped]", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("mode=scene error=std::runtime_error"), std::string::npos) << lines.back();

  amb.peer.dispatch();
  EXPECT_TRUE(amb.peer.has_primary_route()) << "only a failed write drops the route";
  EXPECT_EQ(amb.peer.combined_worker().latest_task(), repeating) << "a skipped frame changes nothing on the route";

  // Drops the old repeating task, so that the worker's latest task can come only from the dispatch
  // below.
  amb.peer.combined_worker().clear_pending();
  amb.peer.set_ambient_layout(AmbientLayoutFit([] { return 4; }));
  amb.peer.dispatch();
  EXPECT_EQ(amb.queued_labels(), (std::vector<std::string>{"ambient_power_on", "ambient_mode"}))
      << "power and mode are sent again once the frame builds";
  // Exactly one scene report, with mode byte 3: the skipped frames queued none.
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{3, 0, 1}}));
  EXPECT_NE(amb.peer.combined_worker().latest_task(), repeating);
}

TEST(AppControllerAmbient, PaletteGoesOutOncePerRequest) {
  auto c = make_test_controller();
  RoutedAmbientController amb(*c, 4);
  // A screen frame first gets power and the screen mode out of the way; clearing the queue then
  // leaves the palette's own reports to be counted.
  amb.peer.dispatch();
  amb.peer.combined_worker().clear_pending();
  set_ui_mode(*c, "solid", Json{{"transport_ui_mode", "palette"}});
  const auto palette_tasks = [&amb] {
    int count = 0;
    // The comparison is a bool and adds 1 for each matching label.
    for (const auto& label : amb.queued_labels()) count += label == "ambient:palette";
    return count;
  };

  amb.peer.dispatch();
  EXPECT_EQ(amb.queued_modes(), (std::vector<Signature>{{2, 0, 1}}));
  ASSERT_EQ(palette_tasks(), 1);
  // An interval of zero goes with a one-shot send; the colour tasks that repeat carry the frame
  // time instead.
  EXPECT_DOUBLE_EQ(amb.peer.combined_worker().queued_tasks().back()->interval_s, 0.0);
  ASSERT_NE(amb.peer.ambient_link()._ambient_palette_sent_final_key.load(), nullptr);
  // The key holds the palette as sent, three bytes for each of the 38 pixels: 3 * 38 = 114.
  EXPECT_EQ(amb.peer.ambient_link()._ambient_palette_sent_final_key.load()->size(), 114u);
  amb.peer.dispatch();
  amb.peer.dispatch();
  EXPECT_EQ(palette_tasks(), 1) << "no request, no send";

  c->request_palette_hid_send();
  c->set_group_brightness("monitor_strip", 0.5);  // a second request before the next frame
  // The first dispatch answers both requests with one send and uses them up, so the second adds
  // nothing.
  amb.peer.dispatch();
  amb.peer.dispatch();
  EXPECT_EQ(palette_tasks(), 2) << "two requests before one frame give one send";
}

TEST(AppControllerAmbient, ThreeEdgeInstallationSqueezesPaletteAndSceneButNotScreen) {
  struct Case {
    const char* ui_mode;
    bool squeezed;
  };
  // The palette and the scene are fitted to the edges that exist, so they must end at pixel 25,
  // the last of the left edge. Screen colours belong to fixed places around the monitor and must
  // not move.
  for (const Case test : {Case{"palette", true}, Case{"scene", true}, Case{"screen", false}}) {
    auto c = make_test_controller();
    RoutedAmbientController amb(*c, 3);
    if (std::string(test.ui_mode) == "screen") {
      set_ui_mode(*c, "screen", Json::object());
    } else {
      // Solid white lights each pixel that is in use, so a black one can only come from the
      // squeeze.
      c->set_group_profile("monitor_strip", {.mode = "solid",
                                             .mode_params = Json{{"transport_ui_mode", test.ui_mode}},
                                             .solid_color = std::vector<double>{255, 255, 255}});
    }
    const auto build = amb.peer.build_ambient_task(lit_bottom_screen());
    ASSERT_NE(build.task, nullptr) << test.ui_mode;
    const LedFrame colours = colours_of(*build.task);
    ASSERT_EQ(colours.size(), 38u);
    if (test.squeezed) {
      EXPECT_EQ(colours[25], (Rgb{255, 255, 255})) << test.ui_mode;
      for (size_t i = 26; i < 38; ++i) EXPECT_EQ(colours[i], Rgb{}) << test.ui_mode << " pixel " << i;
    } else {
      // Pixel 31 lies in the bottom range 26-37 and shows the white lower half, although three
      // edges leave that side without LEDs. Pixel 12 lies in the top range 7-18 and shows the
      // black upper half.
      EXPECT_EQ(colours[31], (Rgb{255, 255, 255})) << "the bottom edge keeps the screen's bottom";
      EXPECT_EQ(colours[12], Rgb{});
    }
  }
}

}  // namespace
}  // namespace brilvane
