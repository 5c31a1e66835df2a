// Dispatch against small recording fakes of the HID and OpenRGB transports; the simulated
// controller and the test SDK server replace them once they exist.
#include <gtest/gtest.h>

#include "support/app_controller_peer.h"

namespace brilvane {
namespace {

using testing::FakeHIDTransport;
using testing::make_test_controller;
using testing::make_test_device;

// The colour bytes of a generic frame packet (command byte and 16-bit length first).
LedFrame frame_of_packet(const std::vector<uint8_t>& packet) {
  LedFrame frame;
  // The colours begin after the three header bytes, and an incomplete triple at the end is left
  // out.
  for (size_t i = 3; i + 2 < packet.size(); i += 3) frame.push_back(Rgb{packet[i], packet[i + 1], packet[i + 2]});
  return frame;
}

void solid(AppController& c, const char* group, std::vector<double> rgb) {
  c.set_group_profile(group, {.mode = "solid", .solid_color = std::move(rgb)});
}

// One 40-LED device serves two groups: the first 30 LEDs show the monitor strip and the last 10
// the wireless group. Both arrive in a single packet.
TEST(AppControllerDispatch, GenericPrimaryDeviceCarriesMonitorThenWirelessLeds) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  peer.set_primary_route(std::make_shared<FakeHIDTransport>(), make_test_device("strip", 40));
  solid(*c, "monitor_strip", {255, 0, 0});
  solid(*c, "wireless_sub", {0, 0, 255});
  peer.dispatch();
  const auto task = peer.combined_worker().latest_task();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->label, "combined_frame");
  EXPECT_NEAR(task->interval_s, 1.0 / 30, 1e-12);
  ASSERT_EQ(task->packets.size(), 1u);
  const LedFrame frame = frame_of_packet(task->packets[0]);
  ASSERT_EQ(frame.size(), 40u);
  // Pixels 29 and 30 lie on either side of the border, so a split that is off by one fails here.
  EXPECT_EQ(frame[29], (Rgb{255, 0, 0}));
  EXPECT_EQ(frame[30], (Rgb{0, 0, 255}));
}

TEST(AppControllerDispatch, GammaAppliesToHidFrames) {
  auto c = make_test_controller({.settings = {{"ui", {{"output_gamma", 2.0}}}}});
  AppControllerTestPeer peer(*c);
  peer.set_secondary_route(std::make_shared<FakeHIDTransport>(), make_test_device("desk", 2));
  solid(*c, "desk_ambient", {128, 0, 255});
  peer.dispatch();
  const auto task = peer.desk_worker().latest_task();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->label, "desk_frame");
  // With gamma 2.0, 128 becomes 255 * (128/255)^2 = 64.25, cut to 64. The ends 0 and 255 do not
  // move.
  EXPECT_EQ(frame_of_packet(task->packets[0])[0], (Rgb{64, 0, 255}));
}

TEST(AppControllerDispatch, OpenRGBDevicesGetTheOneFrameCutToTheirSize) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  auto& openrgb = peer.install_fake_openrgb();
  // The sizes cover a short device, a longer one and one with no LEDs, which must not receive an
  // empty frame.
  peer.set_openrgb_devices({make_test_device("openrgb-0", 10), make_test_device("openrgb-1", 60),
                            make_test_device("openrgb-2", 0)});
  solid(*c, "pc_peripheral", {0, 255, 0});
  peer.dispatch();
  const auto sent = openrgb.sent();
  ASSERT_EQ(sent.size(), 2u) << "a device without LEDs is skipped";
  EXPECT_EQ(sent[0].first, "openrgb-0");
  EXPECT_EQ(sent[0].second, LedFrame(10, Rgb{0, 255, 0}));
  EXPECT_EQ(sent[1].second, LedFrame(60, Rgb{0, 255, 0}));

  // The fake keeps its sent list across dispatches. One more entry, 3 in total, shows that only
  // the allowed device was served this time.
  c->set_openrgb_allowed_uuids(std::set<std::string>{"openrgb-1"});
  peer.dispatch();
  EXPECT_EQ(openrgb.sent().size(), 3u);
  EXPECT_EQ(openrgb.sent().back().first, "openrgb-1");
}

// A dispatch that reaches no device triggers a discovery, at most once every 2.0 s. The clock is
// moved by hand, so the second dispatch falls 1.0 s after the first discovery and the third
// exactly 2.0 s after it.
TEST(AppControllerDispatch, RediscoveryWhileNothingReachesTheDevices) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  auto& openrgb = peer.install_fake_openrgb();
  openrgb.devices = {make_test_device("openrgb-0", 8)};
  peer.set_openrgb_devices(openrgb.devices);
  openrgb.send_result = false;
  peer.dispatch();
  EXPECT_EQ(openrgb.discover_calls, 1) << "at once after the last success";
  c.fake_clock->advance(1.0);
  peer.dispatch();
  EXPECT_EQ(openrgb.discover_calls, 1);
  c.fake_clock->advance(1.0);
  peer.dispatch();
  EXPECT_EQ(openrgb.discover_calls, 2) << "then every 2.0 s";
  // The clock stands still from here on, so the third discovery can only come from the success
  // having reset the schedule.
  openrgb.send_result = true;
  peer.dispatch();
  openrgb.send_result = false;
  peer.dispatch();
  EXPECT_EQ(openrgb.discover_calls, 3) << "a success resets the schedule";
}

TEST(AppControllerDispatch, NoDeviceNoOutputNoDiscovery) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  auto& openrgb = peer.install_fake_openrgb();
  peer.dispatch();
  EXPECT_EQ(openrgb.discover_calls, 0);
  EXPECT_FALSE(peer.needs_screen()) << "no device: no capture, whatever the modes";
}

TEST(AppControllerDispatch, InstallModeFeedsOnlyThePrimaryRoute) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  auto& openrgb = peer.install_fake_openrgb();
  // The third argument selects the ambient protocol. Output for such a device is two labelled
  // colour segments instead of the single combined_frame packet of a generic one.
  peer.set_primary_route(std::make_shared<FakeHIDTransport>(), make_test_device("amb", 38, "ambient_hid_v1"));
  peer.set_secondary_route(std::make_shared<FakeHIDTransport>(), make_test_device("desk", 4));
  // The desk and OpenRGB routes are filled on purpose: their silence below then comes from install
  // mode and not from a lack of devices.
  peer.set_openrgb_devices({make_test_device("openrgb-0", 8)});
  peer.dispatch(true);
  const auto task = peer.combined_worker().latest_task();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->label, "ambient:install");
  EXPECT_EQ(task->packet_labels, (std::vector<std::string>{"0x02", "0x03"}));
  EXPECT_EQ(peer.desk_worker().latest_task(), nullptr);
  EXPECT_TRUE(openrgb.sent().empty());
}

TEST(AppControllerDispatch, DiagnosticDisableCountsAsSentAndKeepsRoutes) {
  auto c = make_test_controller({.env = {{"QUORVALE_DIAG_DISABLE_HID", "1"}}});
  AppControllerTestPeer peer(*c);
  auto& openrgb = peer.install_fake_openrgb();
  peer.set_primary_route(std::make_shared<FakeHIDTransport>(), make_test_device("strip", 10));
  // With HID output disabled by the environment variable nothing is handed to the worker, but the
  // dispatch must not be taken for a failed write, which would drop the route.
  peer.dispatch();
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr);
  EXPECT_TRUE(peer.has_primary_route());
  EXPECT_EQ(openrgb.discover_calls, 0);
}

// The three steps build on each other: screen streams a repeated frame, palette sends once on
// request, and microphone music sends no frames at all. The route must survive the steps that
// produce no output.
TEST(AppControllerDispatch, AmbientControllerPaletteAndMicrophoneModes) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  peer.set_primary_route(std::make_shared<FakeHIDTransport>(), make_test_device("amb", 38, "ambient_hid_v1"));

  peer.dispatch();  // screen mode: a repeating frame task after the one-shot power-on
  ASSERT_NE(peer.combined_worker().latest_task(), nullptr);
  EXPECT_EQ(peer.combined_worker().latest_task()->label, "ambient:screen");
  // The repeated frame sits in the latest-task slot and the one-shots in the queue, so the single
  // queued entry is the power-on.
  EXPECT_EQ(peer.combined_worker().queued_tasks().size(), 1u);

  c->set_group_profile("monitor_strip", {.mode = "solid", .mode_params = Json{{"transport_ui_mode", "palette"}}});
  // The profile change itself clears the slot, before any dispatch; otherwise the worker would go
  // on repeating the old screen frame over the palette.
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr) << "entering palette clears the repeated frame";
  peer.dispatch();  // the requested palette goes out once, through the priority queue
  EXPECT_EQ(peer.combined_worker().queued_tasks().back()->label, "ambient:palette");
  // The queue length is taken after the palette was queued, so the next dispatch can be shown to
  // add nothing.
  const size_t queued = peer.combined_worker().queued_tasks().size();
  peer.dispatch();  // no pending palette change: nothing new, still counted as sent
  EXPECT_EQ(peer.combined_worker().queued_tasks().size(), queued);
  EXPECT_TRUE(peer.has_primary_route());

  // The source name is accepted despite its capitals and spaces. The wave mode carries no
  // transport_ui_mode and so counts as music.
  c->set_group_profile("monitor_strip",
                       {.mode = "wave", .mode_params = Json{{"audio_source", " MIC "}}});
  peer.dispatch();
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr);
  EXPECT_TRUE(peer.has_primary_route());
  EXPECT_FALSE(peer.needs_audio()) << "the controller lights itself from its microphone";
}

TEST(AppControllerDispatch, GenericDeviceMusicModeStoresThePreview) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  peer.set_primary_route(std::make_shared<FakeHIDTransport>(), make_test_device("strip", 8));
  // The mark makes the UI mode music while the engine still renders solid. No colour is set, so
  // the red expected below is the default one.
  c->set_group_profile("monitor_strip", {.mode = "solid", .mode_params = Json{{"transport_ui_mode", "music"}}});
  peer.dispatch();
  const auto [frame, ts] = c->get_latest_music_preview_frame();
  EXPECT_GT(ts, 0.0);
  // The preview has a fixed 38 pixels whatever the device size. Six of the 8 LEDs belong to the
  // monitor strip, so pixels 0 to 5 carry colour and the rest are black.
  EXPECT_EQ(frame.size(), 38u);
  EXPECT_EQ(frame[5], (Rgb{255, 0, 0}));
  EXPECT_EQ(frame[6], Rgb{}) << "6 monitor LEDs of 8, padded to 38";
}

// The write fails in a running worker, so the outcome is seen from outside: the route disappears,
// the transport is disconnected and a trace line names the role and the exception type.
TEST(AppControllerDispatch, FailedWriteDropsTheRouteAndTracesTheError) {
  auto c = make_test_controller({.clock = make_steady_clock()});
  AppControllerTestPeer peer(*c);
  std::vector<std::string> lines;
  std::mutex lines_mutex;
  // Trace lines can arrive from a worker thread while the test runs, so the list is guarded by a
  // mutex.
  c->on_trace = [&](const std::string& line) {
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  };
  auto transport = std::make_shared<FakeHIDTransport>();
  transport->fail_sends = true;
  peer.set_primary_route(transport, make_test_device("strip", 4));
  c->start();
  // Polls for at least a second in 5 ms steps and leaves as soon as the route is gone, so the
  // usual run is short.
  for (int i = 0; i < 200 && peer.has_primary_route(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  c->stop();
  EXPECT_FALSE(peer.has_primary_route());
  EXPECT_GE(transport->disconnects, 1);
  std::lock_guard lock(lines_mutex);
  // The tag and the role with its error must stand in the same line; two separate lines that each
  // hold one part do not count.
  const bool traced = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[trace:hid_worker_error]") &&
           line.find("role=combined error=std::runtime_error") != std::string::npos;
  });
  EXPECT_TRUE(traced);
}

TEST(AppControllerRoutes, PresenceCheckAndRefreshCadence) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  std::vector<std::string> lines;
  c->on_trace = [&](const std::string& line) { lines.push_back(line); };
  auto transport = std::make_shared<FakeHIDTransport>();
  peer.set_primary_route(transport, make_test_device("strip", 4));
  // The time is passed in as seconds, so the cadence is tested without waiting: presence is
  // checked at 100.0, skipped at 100.5 and checked again at 101.0.
  peer.maintain_routes(100.0);
  EXPECT_TRUE(lines.empty()) << "both routes present: no refresh";
  transport->present = false;
  peer.maintain_routes(100.5);
  EXPECT_TRUE(peer.has_primary_route()) << "the presence check runs at most once a second";
  peer.maintain_routes(101.0);
  EXPECT_FALSE(peer.has_primary_route());
  // One refresh writes a begin line and an end line, so a count still at 2 later means that no
  // second refresh ran.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[trace:hid_refresh_begin]"));
  EXPECT_NE(lines[0].find("primary=0 secondary=0 secondary_expected=0"), std::string::npos);
  EXPECT_TRUE(lines[1].starts_with("[trace:hid_refresh]"));
  peer.maintain_routes(101.5);
  EXPECT_EQ(lines.size(), 2u) << "refresh at most once a second";
  // At 103.0 the one-second limit has long passed, so only this flag can hold the refresh back.
  c->_diag_disable_hid_refresh = true;
  peer.maintain_routes(103.0);
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace brilvane
