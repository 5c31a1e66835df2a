// Dispatch to the devices: generic and ambient HID devices on the simulated bus behind the real
// HID transport, OpenRGB devices on the in-process SDK server behind the real OpenRGB transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/heap_mutex.h"
#include "support/openrgb_hostile_replies.h"
#include "support/openrgb_sdk_server.h"
#include "support/temp_folder.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_device;
using testing::OpenRGBSdkServer;
using testing::SimulatedRoutes;

// The colour bytes of a generic frame packet (command byte and 16-bit length first).
LedFrame frame_of_packet(const std::vector<uint8_t>& packet) {
  // Expects a packet as a task holds it. What a device receives has one report id byte more in
  // front, which would shift every colour by one.
  LedFrame frame;
  // The condition needs three whole bytes, so an incomplete last colour is ignored. For 10 LEDs
  // the packet has 3 + 30 = 33 bytes and the last colour starts at 30, as 30 + 2 < 33.
  for (size_t i = 3; i + 2 < packet.size(); i += 3) frame.push_back(Rgb{packet[i], packet[i + 1], packet[i + 2]});
  return frame;
}

void solid(AppController& c, const char* group, std::vector<double> rgb) {
  c.set_group_profile(group, {.mode = "solid", .solid_color = std::move(rgb)});
}

// Gives one single-zone controller per count, in the same order, so index i here is also the index
// in the server's controllers(). It is held by pointer so that a test can destroy the server
// halfway through.
std::unique_ptr<OpenRGBSdkServer> sdk_server(const std::vector<int>& led_counts) {
  std::vector<OpenRGBController> controllers;
  for (size_t i = 0; i < led_counts.size(); ++i) {
    controllers.push_back(testing::make_test_controller(
        "Device " + std::to_string(i), 0, {testing::make_test_zone("Z", static_cast<uint32_t>(led_counts[i]))}));
  }
  return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{.controllers = std::move(controllers)});
}

// The result has one value per LED, so comparing it with a vector of known length checks the LED
// count along with the colour.
std::vector<uint8_t> greens(const OpenRGBController& controller) {
  std::vector<uint8_t> values;
  for (const auto& color : controller.colors) values.push_back(color.green);
  return values;
}

// Routes a 10-LED generic strip as the primary device showing the moving rainbow; the returned
// function counts the distinct frames written to it so far.
std::function<size_t()> routed_rainbow_strip(AppController& c, AppControllerTestPeer& peer, SimulatedRoutes& routes) {
  const auto strip = peer.route_generic_primary(routes, 10);
  c.set_group_profile("monitor_strip", {.mode = "rainbow"});
  // The strip is captured by value, since the returned function is called long after this one has
  // ended.
  return [strip] {
    // Kept as byte texts: GCC 12 at -O3 warns, wrongly, that ordering byte vectors reads past them.
    std::set<std::string> distinct;
    // Frames are compared by content, so a worker that merely repeats its last frame adds nothing
    // to the count. Building the text from two iterators keeps zero bytes, which a C string would
    // be cut at.
    for (const auto& frame : strip->written()) distinct.emplace(frame.begin(), frame.end());
    return distinct.size();
  };
}

// One dispatch pass is run by hand without starting the controller, so the task stays with the
// worker and can be inspected. The 40 LEDs split 30 to 10, which makes index 29 the last red
// monitor LED and index 30 the first blue wireless one.
TEST(AppControllerDispatch, GenericPrimaryDeviceCarriesMonitorThenWirelessLeds) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  peer.route_generic_primary(routes, 40);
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
  EXPECT_EQ(frame[29], (Rgb{255, 0, 0}));
  EXPECT_EQ(frame[30], (Rgb{0, 0, 255}));
}

TEST(AppControllerDispatch, GammaAppliesToHidFramesAndTheDeviceReceivesThem) {
  // The worker thread is really started below, so this test takes the steady clock instead of the
  // fake one that is advanced by hand.
  auto c = make_test_controller({.settings = {{"ui", {{"output_gamma", 2.0}}}}, .clock = make_steady_clock()});
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto desk = routes.generic_device("/dev/desk");
  peer.set_secondary_route(routes.open(*desk), make_test_device("desk", 2));
  solid(*c, "desk_ambient", {128, 0, 255});
  peer.dispatch();
  const auto task = peer.desk_worker().latest_task();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->label, "desk_frame");
  // With gamma 2.0, 128 becomes 255 * (128/255)^2 = 64.25, stored as 64, while 0 and 255 keep
  // their values.
  EXPECT_EQ(frame_of_packet(task->packets[0])[0], (Rgb{64, 0, 255}));

  // The output loop is not running here, so the test gives the worker its endpoint and task itself
  // before starting it.
  peer.desk_worker().set_endpoint(routes.open(*desk), std::make_shared<const Device>(make_test_device("desk", 2)));
  peer.desk_worker().submit_latest(task);
  peer.desk_worker().start();
  // The write happens on the worker's thread, so the test waits for it and stops the worker before
  // looking at the bytes.
  ASSERT_TRUE(test::eventually([&] { return !desk->written().empty(); }));
  peer.desk_worker().stop();
  const auto written = desk->written().front();
  EXPECT_EQ(written[0], 0x00) << "report id first";
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + 1, written.end()), task->packets[0]);
}

// The 10-LED and 60-LED devices are each filled to their own length from the same group colour.
// The updates reach the server some time after dispatch returns, so the test polls for the colours
// before it counts the requests.
TEST(AppControllerDispatch, OpenRGBDevicesGetTheOneFrameCutToTheirSize) {
  auto server = sdk_server({10, 60, 0});
  auto c = make_test_controller({.openrgb_port = server->port()});
  AppControllerTestPeer peer(*c);
  c->discover_devices();
  solid(*c, "pc_peripheral", {0, 255, 0});
  peer.dispatch();
  ASSERT_TRUE(test::eventually([&] {
    const auto controllers = server->controllers();
    return greens(controllers[0]) == std::vector<uint8_t>(10, 255) &&
           greens(controllers[1]) == std::vector<uint8_t>(60, 255);
  }));
  EXPECT_EQ(server->count_of(OPENRGB_UPDATELEDS), 2u) << "a device without LEDs is skipped";

  // openrgb-1 is the second device, the one with 60 LEDs. The total then rises from 2 to 3, so
  // exactly one more update was sent.
  c->set_openrgb_allowed_uuids(std::set<std::string>{"openrgb-1"});
  solid(*c, "pc_peripheral", {0, 9, 0});
  peer.dispatch();
  ASSERT_TRUE(test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) == 3u; }));
  EXPECT_EQ(greens(server->controllers()[1]), std::vector<uint8_t>(60, 9));
  EXPECT_EQ(greens(server->controllers()[0]), std::vector<uint8_t>(10, 255)) << "not selected";
}

// A server device whose LED list is empty (its zones claim LEDs all the same) can never be sent a
// frame; it is left alone, and its frames that cannot be sent make no rediscovery, reconnection or
// mode reset every 2 s.
TEST(AppControllerDispatch, DeviceWithAnEmptyLedListIsLeftAlone) {
  OpenRGBSdkServer server({.controllers = {testing::overclaiming_controller(1, 10, 0)}});
  auto c = make_test_controller({.openrgb_port = server.port()});
  AppControllerTestPeer peer(*c);
  const DeviceList devices = c->discover_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->total_leds(), 0);
  // Discovery asks for the count itself, so its requests are taken as the baseline and only later
  // ones would mean a rediscovery.
  const size_t per_discovery = server.count_of(OPENRGB_REQUEST_CONTROLLER_COUNT);
  // The fake clock moves on by 30 seconds in total. A retry every 2 s would have shown up many
  // times over.
  for (int frame = 0; frame < 30; ++frame) {
    peer.dispatch();
    c.fake_clock->advance(1.0);
  }
  EXPECT_EQ(server.count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), per_discovery) << "no rediscovery";
  EXPECT_EQ(server.count_of(OPENRGB_SETCUSTOMMODE), 0u) << "no mode reset";
  EXPECT_TRUE(peer.selected_openrgb_devices().empty());
  c->set_group_mode("pc_peripheral", "screen");
  EXPECT_FALSE(peer.needs_screen()) << "nothing to capture the screen for";
}

// While the OpenRGB server is down and its program is being started (which takes seconds), the
// output loop goes on: the monitor strip's rainbow keeps moving at the frame rate. The start never
// ends here: the program's process runs but never opens the port.
TEST(AppControllerDispatch, OtherDevicesKeepTheirFramesWhileTheOpenRGBServerIsStarted) {
  test::TempFolder programs;
  const auto program = programs / "openrgb";
  // The file only has to exist and be executable; the start is reported through the on_start hook
  // below.
  test::write_bytes(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  auto server = sdk_server({8});
  auto c = make_test_controller(
      {.settings = {{"openrgb", {{"auto_start", true}, {"executable_path", program.string()}}}},
       .clock = make_steady_clock(),
       .openrgb_port = server->port()});
  // Set from the thread that starts the program and polled by the test, hence atomic.
  std::atomic<bool> starting{false};
  c.processes->on_start = [&](const ProcessStartRequest&) { starting = true; };
  AppControllerTestPeer peer(*c);
  ASSERT_EQ(c->discover_devices().size(), 1u);
  SimulatedRoutes routes;
  const auto frames_seen = routed_rainbow_strip(*c, peer, routes);
  c->start();
  // Both outputs must be seen working first. Otherwise a strip that never moved, or a server that
  // was never reached, could not be told from the failure under test.
  ASSERT_TRUE(test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) > 0 && frames_seen() > 5; }));

  server.reset();  // the server goes away; the next OpenRGB frame fails and a start is tried
  // The program start has to be under way before frames are counted; frames from before it would
  // prove nothing.
  ASSERT_TRUE(test::eventually([&] { return starting.load(); }, std::chrono::seconds(10)));
  // Twenty new distinct frames take about 0.7 s at the default 30 per second, so the 5 s limit
  // leaves room for a slow machine.
  const size_t before = frames_seen();
  const bool moving = test::eventually([&] { return frames_seen() >= before + 20; }, std::chrono::seconds(5));
  c->stop();
  EXPECT_TRUE(moving) << "the strip froze while the OpenRGB server was started";
}

// A server that takes the connection and then stops reading (hung, or its socket buffer full)
// holds up its own devices only: the strip keeps its rate. The server hangs before the devices'
// first frame, so the very first request (the switch to direct mode) waits for an answer that
// does not come within the test.
TEST(AppControllerDispatch, AServerThatStopsReadingNeverCostsTheStripAFrame) {
  auto server = sdk_server({104, 11, 30});
  auto c = make_test_controller({.clock = make_steady_clock(),
                                 .openrgb_port = server->port(),
                                 .openrgb_timeouts = OpenRGBClientTimeouts{1.0, 0.5, 120.0}});
  AppControllerTestPeer peer(*c);
  // Discovery needs answers from the server, so it has to finish before reading is paused.
  ASSERT_EQ(c->discover_devices().size(), 3u);
  SimulatedRoutes routes;
  const auto frames_seen = routed_rainbow_strip(*c, peer, routes);
  // Pausing before the start makes sure that no device frame gets through first.
  server->pause_reading(true);
  c->start();
  // The result is kept, and the server and the controller are brought to rest before it is
  // reported. Thirty distinct frames are about one second of movement at the default rate.
  const bool moving = test::eventually([&] { return frames_seen() >= 30; }, std::chrono::seconds(20));
  server->pause_reading(false);  // the hung request is answered, so the stop below need not wait for it
  c->stop();
  EXPECT_TRUE(moving) << "the strip waited for the OpenRGB server";
}

// With nothing routed and nothing discovered, a dispatch has no failed output to recover from, so
// it does not search the HID bus or ask the OpenRGB server. The groups start in screen mode, yet
// without a device that does not call for capture.
TEST(AppControllerDispatch, NoDeviceNoOutputNoDiscovery) {
  auto server = sdk_server({});
  auto c = make_test_controller({.openrgb_port = server->port()});
  AppControllerTestPeer peer(*c);
  peer.dispatch();
  EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), 0u);
  EXPECT_EQ(c.hid_bus->enumerate_calls(), 0);
  EXPECT_FALSE(peer.needs_screen()) << "no device: no capture, whatever the modes";
}

// A desk route and an OpenRGB device are set up as well, so their silence shows that install mode
// holds them back and not that they are absent.
TEST(AppControllerDispatch, InstallModeFeedsOnlyThePrimaryRoute) {
  auto server = sdk_server({8});
  auto c = make_test_controller({.openrgb_port = server->port()});
  AppControllerTestPeer peer(*c);
  c->discover_devices();
  SimulatedRoutes routes;
  auto controller = routes.ambient_controller("/dev/amb");
  auto desk = routes.generic_device("/dev/desk");
  peer.set_primary_route(routes.open(*controller), make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
  peer.set_secondary_route(routes.open(*desk), make_test_device("desk", 4));
  peer.dispatch(true);
  const auto task = peer.combined_worker().latest_task();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->label, "ambient:install");
  EXPECT_EQ(task->packet_labels, (std::vector<std::string>{"0x02", "0x03"}));
  EXPECT_EQ(peer.desk_worker().latest_task(), nullptr);
  EXPECT_EQ(server->count_of(OPENRGB_UPDATELEDS), 0u);
}

// A send that fails would drop the route and set off a search of the bus. Output switched off by
// the environment therefore has to report success although no task is created.
TEST(AppControllerDispatch, DiagnosticDisableCountsAsSentAndKeepsRoutes) {
  auto c = make_test_controller({.env = {{"QUORVALE_DIAG_DISABLE_HID", "1"}}});
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  peer.route_generic_primary(routes, 10);
  peer.dispatch();
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr);
  EXPECT_TRUE(peer.has_primary_route());
  EXPECT_EQ(c.hid_bus->enumerate_calls(), 0) << "no rediscovery";
}

// The same route passes through three kinds of output: a frame task that repeats, a palette sent
// once, and a microphone mode that needs nothing from the host. The route must survive the passes
// that send nothing, so having nothing to send may not be treated as a failure.
TEST(AppControllerDispatch, AmbientControllerPaletteAndMicrophoneModes) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto controller = routes.ambient_controller("/dev/amb");
  peer.set_primary_route(routes.open(*controller), make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));

  peer.dispatch();  // screen mode: a repeating frame task after the one-shot power-on and set-mode
  ASSERT_NE(peer.combined_worker().latest_task(), nullptr);
  EXPECT_EQ(peer.combined_worker().latest_task()->label, "ambient:screen");
  EXPECT_EQ(peer.combined_worker().queued_tasks().size(), 2u);

  c->set_group_profile("monitor_strip", {.mode = "solid", .mode_params = Json{{"transport_ui_mode", "palette"}}});
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr) << "entering palette clears the repeated frame";
  peer.dispatch();  // the requested palette goes out once, through the priority queue
  EXPECT_EQ(peer.combined_worker().queued_tasks().back()->label, "ambient:palette");
  // The queue is not drained, because the worker is not running, so an equal size after the next
  // dispatch means that nothing was added.
  const size_t queued = peer.combined_worker().queued_tasks().size();
  peer.dispatch();  // no pending palette change: nothing new, still counted as sent
  EXPECT_EQ(peer.combined_worker().queued_tasks().size(), queued);
  EXPECT_TRUE(peer.has_primary_route());

  // The audio source is matched without regard to blanks or case, so " MIC " selects the
  // microphone.
  c->set_group_profile("monitor_strip", {.mode = "wave", .mode_params = Json{{"audio_source", " MIC "}}});
  peer.dispatch();
  EXPECT_EQ(peer.combined_worker().latest_task(), nullptr);
  EXPECT_TRUE(peer.has_primary_route());
  EXPECT_FALSE(peer.needs_audio()) << "the controller lights itself from its microphone";
}

// One-shot tasks differ from frames in that the next pass does not normally build them again. If
// the queue is emptied before they were sent, the controller must remember to queue them anew, or
// the device would never be powered on or get its palette.
TEST(AppControllerDispatch, ClearingPendingOutputQueuesPowerAndPaletteAgain) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto controller = routes.ambient_controller("/dev/amb");
  peer.set_primary_route(routes.open(*controller), make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
  c->set_group_profile("monitor_strip", {.mode = "solid", .mode_params = Json{{"transport_ui_mode", "palette"}}});
  peer.dispatch();
  ASSERT_EQ(peer.combined_worker().queued_tasks().size(), 3u) << "power-on, set-mode and the palette";

  // 20 differs from the default rate of 30, so this is a real change and the queue is cleared.
  c->set_output_rate_hz(Json(20));  // a new rate drops everything built for the old one
  EXPECT_TRUE(peer.combined_worker().queued_tasks().empty());
  peer.dispatch();
  const auto queued = peer.combined_worker().queued_tasks();
  ASSERT_EQ(queued.size(), 3u) << "nothing one-shot is lost";
  // The order matters as well: power-on comes first, then the mode, then the palette that belongs
  // to it.
  EXPECT_EQ(queued[0]->label, "ambient_power_on");
  EXPECT_EQ(queued[1]->label, "ambient_mode");
  EXPECT_EQ(queued[2]->label, "ambient:palette");
}

// The packets stay together in one task and keep their order. The empty one is left out, and there
// is one label for each packet that remains, so the two lists stay the same length. No route is
// set here, and the task is queued all the same.
TEST(AppControllerDispatch, WirelessPacketsGoOutOnceOnThePrimaryRoute) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  const std::vector<std::vector<uint8_t>> packets = {{0x10, 1}, {}, {0x10, 2}};
  c->enqueue_wireless_packets(packets, "wireless_sync");
  const auto queued = peer.combined_worker().queued_tasks();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]->label, "wireless_sync");
  EXPECT_EQ(queued[0]->packets, (std::vector<std::vector<uint8_t>>{{0x10, 1}, {0x10, 2}}));
  EXPECT_EQ(queued[0]->packet_labels, (std::vector<std::string>{"priority", "priority"}));
}

// The 8 LEDs split 6 to 2, so indexes 0 to 5 show the monitor colour, red by default as no colour
// is given. The preview has 38 entries whatever the strip's length, and those from index 6 on are
// black.
TEST(AppControllerDispatch, GenericDeviceMusicModeStoresThePreview) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  peer.route_generic_primary(routes, 8);
  c->set_group_profile("monitor_strip", {.mode = "solid", .mode_params = Json{{"transport_ui_mode", "music"}}});
  peer.dispatch();
  const auto frame = c->get_latest_music_preview_frame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->size(), 38u);
  EXPECT_EQ((*frame)[5], (Rgb{255, 0, 0}));
  EXPECT_EQ((*frame)[6], Rgb{}) << "6 monitor LEDs of 8, padded to 38";
}

TEST(AppControllerDispatch, FailedWriteDropsTheRouteAndTracesTheError) {
  // Declared before the controller, so the lines and their mutex are destroyed after it and
  // outlive the threads that call the trace function.
  std::vector<std::string> lines;
  test::HeapMutex<> lines_mutex;
  auto c = make_test_controller({.clock = make_steady_clock()});
  AppControllerTestPeer peer(*c);
  c->on_trace = [&](const std::string& line) {
    std::lock_guard lock(lines_mutex);
    lines.push_back(line);
  };
  SimulatedRoutes routes;
  auto strip = routes.generic_device("/dev/strip");
  strip->fail_writes("device gone");
  auto transport = routes.open(*strip);
  peer.set_primary_route(transport, make_test_device("strip", 4));
  // The failure is found on a thread of the controller, so the loss of the route is awaited rather
  // than checked at once.
  c->start();
  EXPECT_TRUE(test::eventually([&] { return !peer.has_primary_route(); }));
  c->stop();
  EXPECT_FALSE(peer.has_primary_route());
  EXPECT_THROW(transport->send(std::vector<uint8_t>{1}), std::runtime_error) << "the failed transport is closed";
  std::lock_guard lock(lines_mutex);
  const bool traced = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    // The error is traced by its type, so the search looks for the worker's role and the exception
    // class and not for the message "device gone".
    return line.starts_with("[trace:hid_worker_error]") &&
           line.find("role=combined error=std::runtime_error") != std::string::npos;
  });
  EXPECT_TRUE(traced);
}

// The argument is the time in seconds, which lets the test step through the limits without
// waiting. The presence check and the refresh are each held to one run a second. A missing
// secondary route that is not expected gives no reason to refresh.
TEST(AppControllerRoutes, PresenceCheckAndRefreshCadence) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  std::vector<std::string> lines;
  c->on_trace = [&](const std::string& line) { lines.push_back(line); };
  SimulatedRoutes routes;
  auto strip = peer.route_generic_primary(routes, 4);
  peer.maintain_routes(100.0);
  EXPECT_TRUE(lines.empty()) << "both routes present: no refresh";
  routes.bus->detach(strip);
  // The strip is already gone, but only 0.5 s have passed since the check at 100.0, so the route
  // is still held.
  peer.maintain_routes(100.5);
  EXPECT_TRUE(peer.has_primary_route()) << "the presence check runs at most once a second";
  // Exactly one second after the last check is enough. The route is dropped and the refresh
  // follows in the same call, which gives a begin line and a result line.
  peer.maintain_routes(101.0);
  EXPECT_FALSE(peer.has_primary_route());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[trace:hid_refresh_begin]"));
  EXPECT_NE(lines[0].find("primary=0 secondary=0 secondary_expected=0"), std::string::npos);
  EXPECT_TRUE(lines[1].starts_with("[trace:hid_refresh]"));
  EXPECT_NE(lines[1].find("skipped=no_trusted_candidates"), std::string::npos);
  peer.maintain_routes(101.5);
  EXPECT_EQ(lines.size(), 2u) << "refresh at most once a second";
  c->_diag_disable_hid_refresh = true;
  // Two seconds after the last refresh the time limit no longer applies, so only the switch set
  // above can keep the trace quiet.
  peer.maintain_routes(103.0);
  EXPECT_EQ(lines.size(), 2u);
}

// Starts with no route at all, so the first pass has to find the controller on the bus, identify
// it and make it the primary route. The result line follows the begin line, and changed=1 records
// that the routes are new.
TEST(AppControllerRoutes, RefreshIdentifiesAnAmbientControllerAsThePrimaryRoute) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  std::vector<std::string> lines;
  c->on_trace = [&](const std::string& line) { lines.push_back(line); };
  auto controller = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
  c.hid_bus->attach(controller);
  peer.maintain_routes(100.0);
  ASSERT_TRUE(peer.has_primary_route());
  EXPECT_EQ(c->discover_devices().front()->protocol, PROTOCOL_AMBIENT_HID_V1);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("[trace:hid_refresh]")) << lines[1];
  EXPECT_NE(lines[1].find(" changed=1"), std::string::npos) << lines[1];
}

TEST(AppControllerDispatch, AnErrorOfTheDispatchIsTracedAndTurnsIntoARediscovery) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  std::vector<std::string> lines;
  c->on_trace = [&](const std::string& line) { lines.push_back(line); };
  SimulatedRoutes routes;
  auto controller = routes.ambient_controller("/dev/amb");
  peer.set_primary_route(routes.open(*controller), make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
  // The frame rate the ambient task asks for cannot be had: handing over the primary task fails.
  c->ambient_rate_caps = std::make_unique<AmbientRateCaps>([]() -> int { throw std::logic_error("no rate"); }, [] {});
  // The exception must not leave this call. It ends as one trace line, and the failed output leads
  // to one search of the bus.
  peer.dispatch();
  const auto errors = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[trace:dispatch_error]") && line.ends_with(" error=std::logic_error");
  });
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(c.hid_bus->enumerate_calls(), 1) << "the error turned into a rediscovery";
}

// Which groups count depends on the routes. An ambient primary looks at monitor_strip alone, a
// generic one at monitor_strip and wireless_sub, the desk route at desk_ambient, and OpenRGB
// devices at pc_peripheral if at least one is selected. One counting group in screen mode is
// enough; a group without a route does not matter.
TEST(AppControllerDispatch, ScreenCaptureRunsWhileAnyRoutedGroupShowsTheScreen) {
  enum class Primary { none, ambient, generic };
  struct Case {
    const char* name;
    Primary primary;
    bool desk_route;
    bool openrgb_device;
    // Has an effect only together with openrgb_device; when false, the device is present but
    // excluded by the selection.
    bool openrgb_selected;
    const char* monitor;  // engine modes of the four groups; "music" is wave marked as music
    const char* wireless;
    const char* desk;
    const char* pc;
    bool needs_screen;
  };
  const std::vector<Case> cases = {
      {"ambient strip on the screen",
       Primary::ambient, false, false, false, "screen", "rainbow", "rainbow", "rainbow", true},
      {"ambient strip in music, nothing else",
       Primary::ambient, true, true, true, "music", "screen", "rainbow", "rainbow", false},
      {"ambient strip in music, desk on the screen",
       Primary::ambient, true, false, false, "music", "rainbow", "screen", "rainbow", true},
      {"ambient strip in music, PC devices on the screen",
       Primary::ambient, false, true, true, "music", "rainbow", "rainbow", "screen", true},
      {"generic strip on the screen",
       Primary::generic, false, false, false, "screen", "rainbow", "rainbow", "rainbow", true},
      {"generic strip, only the wireless group on it",
       Primary::generic, false, false, false, "rainbow", "screen", "rainbow", "rainbow", true},
      {"generic strip off the screen",
       Primary::generic, false, false, false, "rainbow", "wave", "rainbow", "rainbow", false},
      {"generic strip off, desk on the screen",
       Primary::generic, true, false, false, "rainbow", "rainbow", "screen", "rainbow", true},
      {"desk alone on the screen", Primary::none, true, false, false, "screen", "screen", "screen", "rainbow", true},
      {"desk alone off the screen", Primary::none, true, false, false, "screen", "screen", "rainbow", "screen", false},
      {"PC devices alone on the screen",
       Primary::none, false, true, true, "rainbow", "rainbow", "rainbow", "screen", true},
      {"PC devices on the screen, none selected",
       Primary::none, false, true, false, "screen", "screen", "screen", "screen", false},
      {"groups on the screen without any route",
       Primary::none, false, false, false, "screen", "screen", "screen", "screen", false},
  };
  for (const Case& test : cases) {
    auto c = make_test_controller();
    AppControllerTestPeer peer(*c);
    SimulatedRoutes routes;
    if (test.primary == Primary::ambient) {
      peer.set_primary_route(routes.open(*routes.ambient_controller("/dev/amb")),
                             make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
    } else if (test.primary == Primary::generic) {
      peer.route_generic_primary(routes, 40);
    }
    if (test.desk_route) {
      peer.set_secondary_route(routes.open(*routes.generic_device("/dev/desk")), make_test_device("desk", 4));
    }
    if (test.openrgb_device) {
      peer.set_openrgb_devices({make_test_device("openrgb-0", 8)});
      // The one device is openrgb-0, so allowing only openrgb-9 leaves nothing selected.
      if (!test.openrgb_selected) c->set_openrgb_allowed_uuids(std::set<std::string>{"openrgb-9"});
    }
    // Translates the table's "music" into a wave profile with the music marker; other names are
    // passed on as the engine mode.
    const auto set_mode = [&](const char* group, std::string mode) {
      const bool music = mode == "music";
      c->set_group_profile(group, {.mode = music ? "wave" : mode,
                                   .mode_params = music ? Json{{"transport_ui_mode", "music"}} : Json::object()});
    };
    set_mode("monitor_strip", test.monitor);
    set_mode("wireless_sub", test.wireless);
    set_mode("desk_ambient", test.desk);
    set_mode("pc_peripheral", test.pc);
    // No dispatch is needed first: the answer follows from the routes, the selection and the group
    // profiles as they now stand.
    EXPECT_EQ(peer.needs_screen(), test.needs_screen) << test.name;
  }
}

}  // namespace
}  // namespace brilvane
