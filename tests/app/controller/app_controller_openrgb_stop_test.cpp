// An OpenRGB server that stops reading (a very large device the server cannot keep up with, or a
// frozen server) holds up neither the power-off of the HID lights nor the stop nor the quit, the
// state shown for it is not "On" (whatever its protocol, and also while the output is off), and
// its devices go dark once it reads on. A controller ends cleanly whatever its OpenRGB threads do.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/heap_mutex.h"
#include "support/lock_held_elsewhere.h"
#include "support/openrgb_sdk_server.h"
#include "support/thread_sleeping.h"
#include "transport/openrgb_wire.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::OpenRGBSdkServer;
using testing::SimulatedRoutes;

constexpr uint32_t LARGEST_ZONE = 65535;

// Long enough that a wait the stop does not cut short would outlast every check below.
constexpr OpenRGBClientTimeouts PATIENT_TIMEOUTS{1.0, 0.5, 60.0, 60.0};

// A server with one keyboard of 12 LEDs; `version` as in OpenRGBSdkServer::Config.
std::unique_ptr<OpenRGBSdkServer> keyboard_server(std::optional<uint32_t> version = 4, int port = 0) {
  return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{
      .protocol_version = version,
      .controllers = {testing::make_test_controller("Keyboard", 5, {testing::make_test_zone("Keys", 12)})},
      .port = port});
}

bool shown_on(AppController& c) { return c.get_transport_status().value("openrgb_connected", false); }
bool shown_waiting(AppController& c) { return c.get_transport_status().value("openrgb_waiting", false); }

// Lights the server's devices in blue and waits until the card reads "On".
void drive_until_on(testing::TestController& c, OpenRGBSdkServer& server) {
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 0, 255}});
  ASSERT_EQ(c->discover_devices().size(), 1u);
  c->start();
  ASSERT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > 0 && shown_on(*c); }));
}

// Every LED of the server's first device shows black.
bool all_black(const OpenRGBSdkServer& server) {
  const auto controllers = server.controllers();
  return !controllers.empty() && !controllers[0].colors.empty() &&
         std::all_of(controllers[0].colors.begin(), controllers[0].colors.end(),
                     [](const OpenRGBColor& colour) { return colour == OpenRGBColor{}; });
}

bool on_thread_named(std::string_view name) {
  char current[16] = {};
  pthread_getname_np(pthread_self(), current, sizeof current);
  return name == current;
}

std::unique_ptr<OpenRGBSdkServer> large_device_server() {
  return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{
      .controllers = {testing::make_test_controller(
          "Wall", 0, {testing::make_test_zone("Panel", LARGEST_ZONE, LARGEST_ZONE)})}});
}

bool strip_frame_is_black(const std::vector<uint8_t>& written) {
  return written.size() > 4 && written[0] == 0x00 && written[1] == LEGACY_CMD_FRAME &&
         std::all_of(written.begin() + 4, written.end(), [](uint8_t b) { return b == 0; });
}

bool has_black_frame(const SimulatedHidDevice& strip) {
  const auto written = strip.written();
  return std::any_of(written.begin(), written.end(), strip_frame_is_black);
}

// How sure a hang of the large device's frames must be. Either way the sender's thread waits on the
// server (a frame that is merely slow to write, as on a busy machine under a sanitizer, is no hang:
// the socket still takes it).
enum class SendHang {
  stalled,      // no frame got through for 0.5 s: the socket is full, or a search waits for an answer
  socket_full,  // the socket takes nothing more: no search holds the sender's thread meanwhile, and
                // no frame got through for 2 s
};

// Starts the output on `c` and waits until a frame to the large device hangs in the socket.
void drive_until_a_send_hangs(testing::TestController& c, OpenRGBSdkServer& server,
                              SendHang hang = SendHang::stalled) {
  AppControllerTestPeer peer(*c);
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 255, 0}});
  c->discover_openrgb_devices();
  ASSERT_EQ(peer.selected_openrgb_devices().size(), 1u);
  std::optional<testing::LockHeldElsewhere<std::mutex>> no_search;
  if (hang == SendHang::socket_full) no_search.emplace(peer.openrgb_discovery_lock(), std::chrono::seconds(60));
  const double stalled_s = hang == SendHang::socket_full ? 2.0 : 0.5;
  c->start(/*discover_when_idle=*/false);
  ASSERT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > 0; }, std::chrono::seconds(20)));
  server.pause_reading(true);
  ASSERT_TRUE(test::eventually([&] {
    const pid_t sender = test::thread_named("openrgb-sender");
    return peer.openrgb_undelivered_for_s() > stalled_s && sender != 0 && test::thread_sleeping(sender);
  }, std::chrono::seconds(60))) << "the frames never filled the socket";
}

// The stop gives the hanging send this long before it cuts it short; the strip must not wait for
// that. (The test controllers' other limits are scaled alike.)
constexpr double SEND_PATIENCE_S = 5.0;
constexpr double JOIN_SCALE_FOR_THAT_PATIENCE = SEND_PATIENCE_S / 0.5;

TEST(AppControllerOpenRGBStop, PowerOffDarkensTheHidLightsAtOnceWhileAnOpenRGBSendHangs) {
  auto server = large_device_server();
  auto c = make_test_controller({.clock = make_steady_clock(),
                                 .openrgb_port = server->port(),
                                 .openrgb_timeouts = PATIENT_TIMEOUTS,
                                 .join_timeout_scale = JOIN_SCALE_FOR_THAT_PATIENCE});
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto strip = peer.route_generic_primary(routes, 3);
  // The strip shows a colour, so its first black frame is the blackout's.
  for (const char* group : {"monitor_strip", "wireless_sub"}) {
    c->set_group_profile(group, {.mode = "solid", .solid_color = std::vector<double>{255, 0, 0}});
  }
  drive_until_a_send_hangs(c, *server);

  // A server that takes no frame for 2 s is not shown as connected; it answered earlier, so it is
  // waited for.
  EXPECT_TRUE(test::eventually([&] {
    const Json status = c->get_transport_status();
    return !status.value("openrgb_connected", true) && status.value("openrgb_waiting", false);
  })) << "the card says On although no frame reaches the device";

  strip->clear_written();
  ASSERT_TRUE(test::eventually([&] {
    const auto written = strip->written();
    return !written.empty() && !strip_frame_is_black(written.back());
  })) << "the strip shows no colour";
  ASSERT_FALSE(has_black_frame(*strip));
  std::atomic<bool> stopped{false};
  const auto stop_pressed = std::chrono::steady_clock::now();
  std::thread stopping([&] {
    c->stop();
    stopped = true;
  });
  OpenRGBTransport& transport = *c->device_manager->openrgb_transport;
  bool link_still_held = false;
  const bool dark = test::eventually([&] {
    link_still_held = transport._connected();
    return has_black_frame(*strip);
  }, std::chrono::seconds(30));
  const double dark_after_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop_pressed).count();
  EXPECT_TRUE(dark) << "the strip never got its blackout";
  EXPECT_LT(dark_after_s, SEND_PATIENCE_S / 2) << "the strip went dark only once the OpenRGB send was given up";
  EXPECT_TRUE(link_still_held) << "the strip went dark only after the OpenRGB send was given up";
  EXPECT_TRUE(test::eventually([&] { return stopped.load(); }, std::chrono::seconds(30)))
      << "the stop waits for the hanging send";
  server->pause_reading(false);
  stopping.join();
  EXPECT_FALSE(c->running);
}

TEST(AppControllerOpenRGBStop, QuittingIsNotHeldByASendThatHangs) {
  auto server = large_device_server();
  auto c = make_test_controller(
      {.clock = make_steady_clock(), .openrgb_port = server->port(), .openrgb_timeouts = PATIENT_TIMEOUTS});
  drive_until_a_send_hangs(c, *server);

  std::atomic<bool> gone{false};
  std::thread quitting([&] {
    c.controller.reset();
    gone = true;
  });
  EXPECT_TRUE(test::eventually([&] { return gone.load(); })) << "the quit waits for the hanging send";
  server->pause_reading(false);
  quitting.join();
}

// A frozen server that keeps its connection takes small frames into its socket for a long while;
// it answers no request though, so the card stops saying "On" and waits for it, until it is back.
TEST(AppControllerOpenRGBStop, AHungServerIsNotShownOnAndIsDrivenOnceBack) {
  auto server = keyboard_server();
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  drive_until_on(c, *server);
  server->pause_reading(true);
  EXPECT_TRUE(test::eventually([&] { return !shown_on(*c) && shown_waiting(*c); }))
      << "the card says On for the whole hang";
  server->pause_reading(false);
  EXPECT_TRUE(test::eventually([&] { return shown_on(*c); }, std::chrono::seconds(30)))
      << "not On again once the server is back";
  c->stop();
}

// A scan asked for while a frame to a hung server is under way waits behind that frame; the
// power-off that follows cuts both short. The scan lists, and the controller keeps, the devices it
// had, not an empty list ("Found 0").
TEST(AppControllerOpenRGBStop, AScanCutShortByAPowerOffKeepsTheDevicesItHad) {
  auto server = large_device_server();
  auto c = make_test_controller(
      {.clock = make_steady_clock(), .openrgb_port = server->port(), .openrgb_timeouts = PATIENT_TIMEOUTS});
  AppControllerTestPeer peer(*c);
  drive_until_a_send_hangs(c, *server);

  DeviceList scanned;
  std::atomic<bool> scan_ended{false};
  std::thread scan([&] {
    scanned = c->discover_openrgb_devices();
    scan_ended = true;
  });
  EXPECT_TRUE(test::eventually([&] { return peer.openrgb_discovery_running(); }));
  c->stop();
  EXPECT_TRUE(test::eventually([&] { return scan_ended.load(); }, std::chrono::seconds(20)))
      << "the power-off did not cut the scan's search short";
  server->pause_reading(false);
  scan.join();
  std::vector<std::string> uuids;
  for (const DevicePtr& device : scanned) uuids.push_back(device->uuid);
  EXPECT_EQ(uuids, std::vector<std::string>{"openrgb-0"}) << "the scan cut short lists other devices";
  EXPECT_EQ(peer.selected_openrgb_devices().size(), 1u) << "the controller lost the devices it had";
}

// How far a scan asked for while the server hangs has got when the power-off comes.
enum class ScanAtStop {
  behind_another_search,  // it waits for the search under way to end, and gets to run after the stop
  on_a_link_of_its_own,   // it has left the hung link and waits for the server's answers on a new one
};

std::vector<std::string> uuids_of(const DeviceList& devices) {
  std::vector<std::string> uuids;
  for (const DevicePtr& device : devices) uuids.push_back(device->uuid);
  return uuids;
}

// Power off while a scan waits on a hung server: the scan ends at once and keeps its list, and once
// the server answers again every LED ends black. Once back, the server takes its time over each
// colour update and each connection's requests on their own, so the frames a hung link still
// holds are shown after what comes over a new link: the blackout must follow them there too.
TEST(AppControllerOpenRGBStop, PowerOffDuringAScanOfAHungServerDarkensEveryLedOnceItAnswers) {
  for (const ScanAtStop at : {ScanAtStop::behind_another_search, ScanAtStop::on_a_link_of_its_own}) {
    SCOPED_TRACE(at == ScanAtStop::behind_another_search ? "behind another search" : "on a link of its own");
    auto server = keyboard_server();
    // The search's wait on the hung link ends after 3 s, so a scan behind it goes on to a link of its
    // own; a discovery may take a minute.
    auto c = make_test_controller({.clock = make_steady_clock(),
                                   .openrgb_port = server->port(),
                                   .openrgb_timeouts = OpenRGBClientTimeouts{1.0, 0.5, 3.0, 60.0},
                                   .join_timeout_scale = 1.0});
    AppControllerTestPeer peer(*c);
    drive_until_on(c, *server);
    server->pause_reading(true);
    ASSERT_TRUE(test::eventually([&] { return shown_waiting(*c) && peer.openrgb_discovery_running(); }))
        << "no search waits on the hung server";

    // Another search: held until the stop is over, as one that the stop lets go late.
    std::optional<testing::LockHeldElsewhere<std::mutex>> other_search;
    if (at == ScanAtStop::behind_another_search) other_search.emplace(peer.openrgb_discovery_lock(), std::chrono::seconds(60));
    const size_t links = server->connections_accepted();
    std::atomic<pid_t> scanning_thread{0};
    DeviceList scanned;
    std::atomic<bool> scan_ended{false};
    std::thread scan([&] {
      scanning_thread = test::kernel_thread_id();
      scanned = c->discover_openrgb_devices();
      scan_ended = true;
    });
    // (No assertion ends the test while the scan runs.)
    if (at == ScanAtStop::behind_another_search) {
      EXPECT_TRUE(test::eventually([&] { return scanning_thread != 0 && test::thread_sleeping(scanning_thread); }));
    } else {
      EXPECT_TRUE(test::eventually([&] { return server->connections_accepted() > links; }, std::chrono::seconds(20)))
          << "the scan made no link of its own";
    }
    c->stop();
    other_search.reset();
    EXPECT_TRUE(test::eventually([&] { return scan_ended.load(); }, std::chrono::seconds(20)))
        << "the power-off did not cut the scan short";
    server->set_colour_update_time(std::chrono::milliseconds(100));
    server->pause_reading(false);
    scan.join();
    EXPECT_EQ(uuids_of(scanned), std::vector<std::string>{"openrgb-0"}) << "the scan cut short lists other devices";
    EXPECT_EQ(peer.selected_openrgb_devices().size(), 1u) << "the controller lost the devices it had";
    ASSERT_TRUE(test::eventually([&] { return !peer.openrgb_blackout_owed(); }, std::chrono::seconds(30)))
        << "the server never read the blackout";
    // What the links left behind still hold is shown before the LEDs are looked at.
    ASSERT_TRUE(test::eventually([&] { return server->open_connections() <= 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(all_black(*server)) << "LEDs show a colour sent before the power-off";
  }
}

// stop()'s OpenRGB blackout reads the device list while a scan's OpenRGB half, on a worker of its
// own, stores a new one: the list read stays alive for the whole blackout (the sanitizers see any
// read of a freed list).
TEST(AppControllerOpenRGBStop, TheBlackoutReadsAListThatAScanReplacesMeanwhile) {
  auto c = make_test_controller({.openrgb_port = testing::free_loopback_port()});
  AppControllerTestPeer peer(*c);
  const std::vector<Device> found = {testing::make_test_device("openrgb-0", 12),
                                     testing::make_test_device("openrgb-1", 30)};
  peer.set_openrgb_devices(found);
  std::atomic<bool> blackouts_done{false};
  std::thread scanning([&] {
    while (!blackouts_done) peer.set_openrgb_devices(found);
  });
  for (int i = 0; i < 20000; ++i) peer.send_openrgb_blackout();
  blackouts_done = true;
  scanning.join();
  EXPECT_EQ(peer.selected_openrgb_devices().size(), 2u);
}

// Samples the card's state until `done` says so; true when it read "On" at any time.
template <typename Done>
bool read_on_until(AppController& c, Done&& done, std::chrono::milliseconds limit) {
  bool on = false;
  test::eventually([&] {
    on = shown_on(c) || on;
    return done();
  }, limit);
  return on;
}

// Stops `c` on a thread of its own; true when the card read "On" at any time before the stop ended.
bool read_on_during_stop(AppController& c) {
  std::atomic<bool> stopped{false};
  std::thread stopping([&] {
    c.stop();
    stopped = true;
  });
  const bool on = read_on_until(c, [&] { return stopped.load(); }, std::chrono::seconds(10));
  stopping.join();
  return on;
}

// True when the card read "On" at any time in the next `span`.
bool read_on_for(AppController& c, std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  return read_on_until(c, [&] { return std::chrono::steady_clock::now() >= until; }, span * 2);
}

// A server frozen long enough that the program connects to it afresh gets no answer to the new
// connection's version request in time; it answers that request once it is back. Every later
// hang must read "Waiting" too, never "On".
TEST(AppControllerOpenRGBStop, EveryHangOfAServerReadsWaitingNeverOn) {
  auto keyboard = keyboard_server();
  OpenRGBSdkServer& server = *keyboard;
  // A version answer waits 0.5 s, any other 4 s: the fresh connection made during the hang is
  // still waiting for its device count when the server comes back.
  auto c = make_test_controller({.clock = make_steady_clock(),
                                 .openrgb_port = server.port(),
                                 .openrgb_timeouts = OpenRGBClientTimeouts{1.0, 0.5, 4.0}});
  drive_until_on(c, server);
  for (int hang = 1; hang <= 2; ++hang) {
    SCOPED_TRACE("hang " + std::to_string(hang));
    server.pause_reading(true);
    ASSERT_TRUE(test::eventually([&] { return !shown_on(*c) && shown_waiting(*c); })) << "On for the whole hang";
    const size_t connections = server.connections_accepted();
    bool on = read_on_until(*c, [&] { return server.connections_accepted() > connections; }, std::chrono::seconds(20));
    EXPECT_GT(server.connections_accepted(), connections) << "no fresh connection during the hang";
    // Past the new connection's wait for its version answer, within its wait for the device count.
    on = read_on_for(*c, std::chrono::milliseconds(1500)) || on;
    EXPECT_FALSE(on) << "On while the server was hung";
    EXPECT_TRUE(shown_waiting(*c));
    server.pause_reading(false);
    ASSERT_TRUE(test::eventually([&] { return shown_on(*c); }, std::chrono::seconds(20))) << "not On once back";
  }
  c->stop();
}

// Switching off while the server hangs: the card goes from "Waiting" to "Off", never "On" on the
// way (the output has stopped but the link is still held while the stop finishes). A working
// server reads "On" after the stop as before.
TEST(AppControllerOpenRGBStop, PowerOffDuringAHangNeverReadsOn) {
  struct Case {
    const char* name;
    bool large_device;  // its frames fill the socket: a send hangs
    bool hangs;
  };
  for (const Case& setup : {Case{"small device, hung server", false, true}, Case{"a send hangs", true, true},
                            Case{"working server", false, false}}) {
    SCOPED_TRACE(setup.name);
    auto server = setup.large_device ? large_device_server() : keyboard_server();
    auto c = make_test_controller(
        {.clock = make_steady_clock(), .openrgb_port = server->port(), .openrgb_timeouts = PATIENT_TIMEOUTS});
    if (setup.large_device) {
      drive_until_a_send_hangs(c, *server);
    } else {
      drive_until_on(c, *server);
      if (setup.hangs) server->pause_reading(true);
    }
    if (setup.hangs) {
      ASSERT_TRUE(test::eventually([&] { return shown_waiting(*c); }));
    }

    const bool on_during_stop = read_on_during_stop(*c);
    if (setup.hangs) {
      // Longer than a server may stay silent before it reads "Waiting", with room to spare.
      const bool on_after = read_on_for(*c, std::chrono::seconds(2));
      EXPECT_FALSE(on_during_stop) << "On during the stop";
      EXPECT_FALSE(on_after) << "On after the stop";
      server->pause_reading(false);
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      EXPECT_TRUE(shown_on(*c)) << "a working server no longer reads On once the output is off";
      c->start();
      bool waiting = false;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      test::eventually([&] {
        waiting = shown_waiting(*c) || waiting;
        return std::chrono::steady_clock::now() >= until;
      }, std::chrono::seconds(5));
      EXPECT_FALSE(waiting) << "the time the output was off counted as silence";
    }
    c.controller.reset();
  }
}

// The OpenRGB transport's clock: the steady one, except that once `hold` is set the sender's thread
// is held at its next reading of it (its check of the server) until the sender is told to stop.
struct SenderHold {
  std::atomic<bool> hold{false};
  std::atomic<bool> held{false};
  std::atomic<OpenRGBFrameSender*> sender{nullptr};

  MonotonicClock clock() {
    const MonotonicClock steady = MonotonicClock::system();
    return MonotonicClock{
        .now =
            [this, steady] {
              if (on_thread_named("openrgb-sender") && hold.exchange(false)) {
                held = true;
                while (sender.load()->running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              return steady.now();
            },
        .sleep = steady.sleep,
    };
  }
};

// Frames that wait 1.5 s read "Waiting", also while no check of the server is under way (the
// sender's thread slow to get on, as on a busy machine). A power-off then forgets the frames, yet
// the hung server reads "On" neither during the stop nor after it, until it answers again.
TEST(AppControllerOpenRGBStop, PowerOffAfterFramesWaitedReadsOnOnlyOnceTheServerAnswers) {
  auto server = keyboard_server();
  SenderHold hold;
  auto c = make_test_controller(
      {.clock = make_steady_clock(), .openrgb_port = server->port(), .openrgb_clock = hold.clock()});
  AppControllerTestPeer peer(*c);
  hold.sender = &peer.openrgb_sender();
  drive_until_on(c, *server);
  // No search for the server takes the link down meanwhile.
  testing::LockHeldElsewhere<std::mutex> no_search(peer.openrgb_discovery_lock(), std::chrono::seconds(60));
  // Held once it has taken the last answer and before it sends the next probe.
  hold.hold = true;
  ASSERT_TRUE(test::eventually([&] { return hold.held.load(); })) << "the sender never checked the server";
  server->pause_reading(true);
  ASSERT_TRUE(test::eventually([&] { return shown_waiting(*c); })) << "frames that wait do not read Waiting";

  EXPECT_FALSE(read_on_during_stop(*c)) << "On during the stop";
  // Past the first look while the output is off, and long enough for a silence to show.
  EXPECT_FALSE(read_on_for(*c, std::chrono::seconds(3))) << "On after the stop";
  server->pause_reading(false);
  EXPECT_TRUE(test::eventually([&] { return shown_on(*c); }, std::chrono::seconds(20))) << "not On once back";
}

// The controller ends while its OpenRGB sender is inside its upkeep: held in the server check
// (where the transport reads its clock) until the sender has been told to stop, the upkeep then
// reads on, and everything it reads must still be there.
TEST(AppControllerOpenRGBStop, EndingAControllerWhileTheSenderIsInItsUpkeep) {
  auto server = keyboard_server();
  SenderHold hold;
  auto c = make_test_controller(
      {.clock = make_steady_clock(), .openrgb_port = server->port(), .openrgb_clock = hold.clock()});
  hold.sender = &AppControllerTestPeer(*c).openrgb_sender();
  drive_until_on(c, *server);
  hold.hold = true;
  ASSERT_TRUE(test::eventually([&] { return hold.held.load(); })) << "the upkeep never checked the server";
  c.controller.reset();
}

// Where a link to a hung server that drops meets a reader of the card's state on another thread.
enum class DropMeets {
  a_reader_between_its_reads,  // the drop runs whole between the reader's look at the silence and at the link
  a_reader_inside_it,          // the reader runs whole while the link drops
};

// Runs `drop` on a thread of its own whenever `reader` reads the OpenRGB transport's clock (the
// first thing its look at the silence does); the steady clock otherwise.
struct ReaderOvertaken {
  std::atomic<std::thread::id> reader{};
  std::function<void()> drop;

  MonotonicClock clock() {
    const MonotonicClock steady = MonotonicClock::system();
    return MonotonicClock{.now =
                              [this, steady] {
                                if (reader.load() == std::this_thread::get_id()) {
                                  reader = std::thread::id();
                                  std::thread(drop).join();
                                }
                                return steady.now();
                              },
                          .sleep = steady.sleep};
  }
};

// A link to a hung server that drops (as a scan drops it first) never reads "On" on the way,
// wherever it meets a reader: one that finds the silence gone finds the link gone too.
TEST(AppControllerOpenRGBStop, ALinkThatDropsDuringAHangNeverReadsOn) {
  for (const DropMeets meets : {DropMeets::a_reader_between_its_reads, DropMeets::a_reader_inside_it}) {
    SCOPED_TRACE(meets == DropMeets::a_reader_between_its_reads ? "between the reader's reads" : "inside the drop");
    auto server = keyboard_server();
    ReaderOvertaken overtaken;
    AppController* controller = nullptr;
    std::atomic<std::thread::id> dropping{};
    std::optional<bool> on_inside_the_drop;
    auto c = make_test_controller({.clock = make_steady_clock(),
                                   .openrgb_port = server->port(),
                                   .openrgb_clock = overtaken.clock(),
                                   .openrgb_link_dropped = [&] {
                                     if (dropping.load() != std::this_thread::get_id()) return;
                                     std::thread([&] { on_inside_the_drop = shown_on(*controller); }).join();
                                   }});
    controller = c.controller.get();
    AppControllerTestPeer peer(*c);
    OpenRGBTransport& transport = *c->device_manager->openrgb_transport;
    bool dropped = false;
    overtaken.drop = [&] {
      transport.disconnect();
      dropped = true;
    };
    drive_until_on(c, *server);
    {
      // No search for the server takes the link down meanwhile.
      testing::LockHeldElsewhere<std::mutex> no_search(peer.openrgb_discovery_lock(), std::chrono::seconds(60));
      server->pause_reading(true);
      ASSERT_TRUE(test::eventually([&] { return shown_waiting(*c); })) << "the hang never read Waiting";
      if (meets == DropMeets::a_reader_between_its_reads) {
        bool on = false;
        std::thread reading([&] {
          overtaken.reader = std::this_thread::get_id();
          on = shown_on(*c);
        });
        reading.join();
        EXPECT_TRUE(dropped) << "the reader never looked at the silence";
        EXPECT_FALSE(on) << "On for a link that dropped while it was read";
      } else {
        dropping = std::this_thread::get_id();
        transport.disconnect();
        dropping = std::thread::id();
        ASSERT_TRUE(on_inside_the_drop.has_value()) << "the drop never met the reader";
        EXPECT_FALSE(*on_inside_the_drop) << "On while the link dropped";
      }
      server->pause_reading(false);
    }
    c->stop();
  }
}

// A server that answers the version request with 0, or ignores it as an old one does, still
// answers the controller count: its hang reads "Waiting" too, and "On" once it is back.
TEST(AppControllerOpenRGBStop, AHangOfAServerOfProtocolZeroReadsWaiting) {
  struct Case {
    const char* name;
    std::optional<uint32_t> version;
  };
  for (const Case& setup : {Case{"answers the version with 0", 0u}, Case{"ignores the version request", std::nullopt}}) {
    SCOPED_TRACE(setup.name);
    auto server = keyboard_server(setup.version);
    auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
    drive_until_on(c, *server);
    server->pause_reading(true);
    EXPECT_TRUE(test::eventually([&] { return !shown_on(*c) && shown_waiting(*c); })) << "On for the whole hang";
    server->pause_reading(false);
    EXPECT_TRUE(test::eventually([&] { return shown_on(*c); }, std::chrono::seconds(20))) << "not On once back";
    c->stop();
  }
}

// How the stop during a hang finds the link to the server.
enum class HangAtStop {
  search,     // the search for the server waits on it for an answer (cut short by the stop)
  send_cut,   // a frame to a large device is cut short half-way: the link takes nothing more
};

// Starts the output, lets the server hang and waits until the stop will find the link as asked.
void hang_before_the_stop(testing::TestController& c, OpenRGBSdkServer& server, HangAtStop hang) {
  AppControllerTestPeer peer(*c);
  if (hang == HangAtStop::send_cut) {
    // Whether the blackout can still be queued depends on a socket that is full.
    drive_until_a_send_hangs(c, server, SendHang::socket_full);
    return;
  }
  drive_until_on(c, server);
  server.pause_reading(true);
  ASSERT_TRUE(test::eventually([&] { return shown_waiting(*c); }));
  ASSERT_TRUE(test::eventually([&] { return peer.openrgb_discovery_running(); }, std::chrono::seconds(10)))
      << "no search waits on the hung server";
}

// Power off while the server hangs: its devices go dark once it answers again, whether the stop
// could queue the blackout on the hung link, had to leave a link that took nothing more, or the
// server comes back as a new process.
TEST(AppControllerOpenRGBStop, PowerOffDuringAHangDarkensTheDevicesOnceTheServerAnswersAgain) {
  struct Case {
    const char* name;
    HangAtStop hang;
    bool restarted;  // the hung server is ended and a new one, its devices lit, takes its port
  };
  for (const Case& setup : {Case{"the search waits on the link", HangAtStop::search, false},
                            Case{"a send was cut short", HangAtStop::send_cut, false},
                            Case{"a new server comes up", HangAtStop::search, true}}) {
    SCOPED_TRACE(setup.name);
    auto server = setup.hang == HangAtStop::send_cut ? large_device_server() : keyboard_server();
    auto c = make_test_controller(
        {.clock = make_steady_clock(), .openrgb_port = server->port(), .openrgb_timeouts = PATIENT_TIMEOUTS});
    hang_before_the_stop(c, *server, setup.hang);
    c->stop();
    ASSERT_FALSE(all_black(*server)) << "the hung server took the blackout";
    if (setup.restarted) {
      const int port = server->port();
      server.reset();
      auto keyboard = testing::make_test_controller("Keyboard", 5, {testing::make_test_zone("Keys", 12)});
      std::fill(keyboard.colors.begin(), keyboard.colors.end(), OpenRGBColor{0, 0, 255});
      server = std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{.controllers = {keyboard}, .port = port});
    } else {
      server->pause_reading(false);
    }
    EXPECT_TRUE(test::eventually([&] { return all_black(*server); }, std::chrono::seconds(20)))
        << "the devices keep their colours";
    EXPECT_TRUE(test::eventually([&] { return !AppControllerTestPeer(*c).openrgb_blackout_owed(); },
                                 std::chrono::seconds(20)))
        << "the blackout is still owed once the server has read it";
  }
}

// Quitting while the server hangs ends the program at once (the window quits through stop(true),
// headless mode stops and then goes). Where the hung server's socket takes the blackout it is
// queued there, and the devices go dark once the server reads on; where it cannot, one line says
// the devices could not be darkened.
TEST(AppControllerOpenRGBStop, QuittingDuringAHangQueuesTheBlackoutOrSaysItCouldNot) {
  struct Case {
    const char* name;
    HangAtStop hang;
    bool window;  // the window's quit; else headless mode's
  };
  for (const Case& setup : {Case{"window, the search waits on the link", HangAtStop::search, true},
                            Case{"headless, the search waits on the link", HangAtStop::search, false},
                            Case{"window, a send was cut short", HangAtStop::send_cut, true},
                            Case{"headless, a send was cut short", HangAtStop::send_cut, false}}) {
    SCOPED_TRACE(setup.name);
    auto server = setup.hang == HangAtStop::send_cut ? large_device_server() : keyboard_server();
    test::HeapMutex<> lines_mutex;
    std::vector<std::string> lines;
    auto c = make_test_controller({.clock = make_steady_clock(),
                                   .openrgb_port = server->port(),
                                   .openrgb_timeouts = PATIENT_TIMEOUTS,
                                   .openrgb_log = [&](const std::string& line) {
                                     std::lock_guard lock(lines_mutex);
                                     lines.push_back(line);
                                   }});
    hang_before_the_stop(c, *server, setup.hang);
    std::atomic<bool> gone{false};
    std::thread quitting([&] {
      c->stop(/*disconnect=*/setup.window);
      c.controller.reset();
      gone = true;
    });
    EXPECT_TRUE(test::eventually([&] { return gone.load(); })) << "the quit waits for the hung server";
    quitting.join();
    const auto told = [&] {
      std::lock_guard lock(lines_mutex);
      return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("the OpenRGB devices could not be darkened") != std::string::npos;
      });
    };
    if (setup.hang == HangAtStop::search) {
      EXPECT_EQ(told(), 0);
      server->pause_reading(false);
      EXPECT_TRUE(test::eventually([&] { return all_black(*server); })) << "the blackout was not queued";
    } else {
      EXPECT_EQ(told(), 1) << "the devices left lit were not reported";
      server->pause_reading(false);
    }
  }
}

// Once the server has read everything written on the link so far: it has answered a probe sent
// after it.
bool read_to_here(OpenRGBTransport& transport) {
  const auto mark = transport.mark();
  return mark && test::eventually([&] {
    transport.check_responsive();
    transport.await_probe_answer(0.05);
    return transport.read_past(*mark);
  }, std::chrono::seconds(20));
}

// A look while the output is off that a start (or stop) cuts short sends nothing more and keeps
// the link as it is, even where the server is silent and its probe's answer is waited for: the
// new run's frames are what the devices show, over the link the look found.
TEST(AppControllerOpenRGBStop, ALookCutShortSendsNothingAndKeepsTheLink) {
  auto server = keyboard_server();
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  AppControllerTestPeer peer(*c);
  OpenRGBTransport& transport = *c->device_manager->openrgb_transport;
  ASSERT_EQ(c->discover_openrgb_devices().size(), 1u);
  ASSERT_TRUE(transport.send("openrgb-0", LedFrame(12, Rgb{0, 0, 255})));
  ASSERT_TRUE(read_to_here(transport));
  // The server hangs with a probe waiting for its answer; a blackout is owed to its devices.
  server->pause_reading(true);
  ASSERT_TRUE(test::eventually([&] {
    transport.check_responsive();
    return transport.silent_for_s() > 0.0;
  })) << "no probe waits for its answer";
  peer.owe_openrgb_blackout();

  std::atomic<pid_t> looking_thread{0};
  std::thread look;
  {
    // The look is held at its start until it has been cut short.
    testing::LockHeldElsewhere<std::mutex> held(peer.openrgb_blackout_lock(), std::chrono::seconds(30));
    look = std::thread([&] {
      looking_thread = test::kernel_thread_id();
      peer.look_at_openrgb_while_off();
    });
    ASSERT_TRUE(test::eventually([&] { return looking_thread != 0 && test::thread_sleeping(looking_thread); }));
    peer.cut_the_look_short();
  }
  look.join();
  EXPECT_TRUE(transport._connected()) << "the look cut short left the link";
  server->pause_reading(false);
  ASSERT_TRUE(read_to_here(transport));
  EXPECT_EQ(server->controllers()[0].colors.front(), (OpenRGBColor{0, 0, 255})) << "the look cut short sent a frame";
}

// Devices whose blackout the server has read owe nothing more: a quit after their server went
// away (the output off) tells of no devices left lit.
TEST(AppControllerOpenRGBStop, AQuitAfterTheDevicesWentDarkTellsNothing) {
  auto server = keyboard_server();
  std::atomic<int> told{0};
  auto c = make_test_controller({.clock = make_steady_clock(),
                                 .openrgb_port = server->port(),
                                 .openrgb_log = [&told](const std::string& line) {
                                   if (line.find("could not be darkened") != std::string::npos) ++told;
                                 }});
  drive_until_on(c, *server);
  c->stop();
  ASSERT_TRUE(all_black(*server));
  ASSERT_TRUE(test::eventually([&] { return !AppControllerTestPeer(*c).openrgb_blackout_owed(); },
                               std::chrono::seconds(20)))
      << "the server never confirmed the blackout";
  server.reset();
  ASSERT_TRUE(test::eventually([&] { return !shown_on(*c); }, std::chrono::seconds(20))) << "the look never saw it go";
  c->stop(/*disconnect=*/true);
  EXPECT_EQ(told.load(), 0);
}

// With the output off the server is still looked at every few seconds, without a search: one that
// is gone or hangs no longer reads "On".
TEST(AppControllerOpenRGBStop, WithTheOutputOffAServerThatIsGoneOrHangsNoLongerReadsOn) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "hung");
    auto server = keyboard_server();
    auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
    drive_until_on(c, *server);
    c->stop();
    ASSERT_TRUE(shown_on(*c)) << "a working server reads On once the output is off";
    const size_t listings = server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT);
    if (killed) {
      server.reset();
    } else {
      server->pause_reading(true);
    }
    EXPECT_TRUE(test::eventually([&] { return !shown_on(*c); }, std::chrono::seconds(20)))
        << "On long after the server " << (killed ? "was killed" : "hung");
    if (!killed) {
      server->pause_reading(false);
      EXPECT_TRUE(test::eventually([&] { return shown_on(*c); }, std::chrono::seconds(20))) << "not On once back";
      EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), listings) << "the look searched";
    }
  }
}

}  // namespace
}  // namespace brilvane
