// An OpenRGB server that restarts, or starts after the program, has its devices driven again
// without a scan; meanwhile the transport status says the server is waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/closed_loopback_port.h"
#include "support/eventually.h"
#include "support/lock_held_elsewhere.h"
#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::OpenRGBSdkServer;

// Longer than the search's first pauses (2 s, 4 s, 8 s) together, with room for a loaded machine.
constexpr auto PICKED_UP_WITHIN = std::chrono::seconds(30);
// Where no server was ever seen, it is looked for every 2 s (not at the 30 s step); the margin is
// for a loaded machine.
constexpr auto FIRST_SEEN_WITHIN = std::chrono::seconds(15);

std::unique_ptr<OpenRGBSdkServer> server_on(int port) {
  return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{
      .controllers = {testing::make_test_controller("Keyboard", 5, {testing::make_test_zone("Keys", 12)})},
      .port = port});
}

bool waiting(AppController& c) { return c.get_transport_status().value("openrgb_waiting", false); }

// The steady clock, which a test may move ahead at once (past a window it need not wait out);
// sleeps take as long as the steady clock's.
class ClockThatSkipsAhead final : public Clock {
 public:
  double now() const override { return steady_->now() + skipped_; }
  void sleep_for(double seconds) override { steady_->sleep_for(seconds); }
  void sleep_until(double deadline) override { steady_->sleep_until(deadline - skipped_); }
  void skip(double seconds) { skipped_ = skipped_ + seconds; }

 private:
  std::shared_ptr<Clock> steady_ = make_steady_clock();
  std::atomic<double> skipped_{0.0};
};

TEST(AppControllerOpenRGBSearch, AServerThatRestartsIsDrivenAgainWithoutAScan) {
  auto server = server_on(0);
  const int port = server->port();
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = port});
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 255, 0}});
  ASSERT_EQ(c->discover_devices().size(), 1u);
  c->start();
  ASSERT_TRUE(test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) > 0; }));

  server.reset();
  EXPECT_TRUE(test::eventually([&] { return waiting(*c); }, PICKED_UP_WITHIN)) << "the card says nothing of the wait";
  server = server_on(port);
  const bool driven = test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) > 0; }, PICKED_UP_WITHIN);
  EXPECT_TRUE(driven) << "the restarted server's devices stayed dark";
  EXPECT_TRUE(test::eventually([&] { return !waiting(*c); }));
  EXPECT_TRUE(c->get_transport_status().value("openrgb_connected", false));
  c->stop();
}

TEST(AppControllerOpenRGBSearch, AServerThatStartsAfterTheProgramIsPickedUp) {
  testing::ClosedLoopbackPort no_server_yet;
  const int port = no_server_yet.port();
  std::atomic<int> found_calls{0};
  size_t listed = 0;
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = port});
  c->on_openrgb_devices_found = [&](const DeviceList& inventory) {
    listed = inventory.size();
    ++found_calls;
  };
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 0, 255}});
  c->start();
  // As at log-in: the server comes up 5 s after the program, which has looked for it meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  EXPECT_FALSE(waiting(*c)) << "no server was ever seen: there is nothing to wait for";

  no_server_yet.release();
  auto server = server_on(port);
  const bool driven = test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) > 0; }, FIRST_SEEN_WITHIN);
  c->stop();
  EXPECT_TRUE(driven) << "a server started after the program was never picked up";
  EXPECT_EQ(found_calls.load(), 1);
  EXPECT_EQ(listed, 1u) << "the inventory hands the window the server's device";
  EXPECT_FALSE(waiting(*c)) << "a stopped output waits for nothing";
}

// A server that opens its port before it has detected its devices (as at log-in) lists none at
// first: it is asked again within seconds, not at the 30 s step, and its devices light.
TEST(AppControllerOpenRGBSearch, AServerStillDetectingItsDevicesIsAskedAgainSoon) {
  OpenRGBSdkServer server(OpenRGBSdkServer::Config{});
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server.port()});
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 0, 255}});
  AppControllerTestPeer peer(*c);
  c->start(/*discover_when_idle=*/false);
  // The first search, 2 s after the start, asks three times, then ends with nothing found.
  ASSERT_TRUE(test::eventually([&] {
    return server.count_of(OPENRGB_REQUEST_CONTROLLER_COUNT) >= 3 && !peer.openrgb_discovery_running();
  })) << "the first search never ended";
  server.set_controllers({testing::make_test_controller("Keyboard", 5, {testing::make_test_zone("Keys", 12)})});
  const bool driven = test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > 0; }, FIRST_SEEN_WITHIN);
  c->stop();
  EXPECT_TRUE(driven) << "the devices a new server detected after its first answer stayed dark";
}

// Devices listed under numbers the server no longer uses (as after a restart that renumbered
// them) take no frame: the server is listed again and its devices are driven.
TEST(AppControllerOpenRGBSearch, DevicesThatTakeNoFrameAreListedAgain) {
  auto server = server_on(0);
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  AppControllerTestPeer peer(*c);
  ASSERT_EQ(c->discover_devices().size(), 1u);
  peer.set_openrgb_devices({testing::make_test_device("openrgb-7", 12)});
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{255, 0, 0}});
  c->start();
  const bool driven = test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) > 0; }, PICKED_UP_WITHIN);
  c->stop();
  EXPECT_TRUE(driven);
  const DeviceList listed = peer.selected_openrgb_devices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->uuid, "openrgb-0");
}

// Past the first search's due time (2 s after the start): OpenRGB switched off, or an output that
// was started and stopped while the sender's thread still runs (as inside stop()), looks for nothing.
TEST(AppControllerOpenRGBSearch, NothingIsLookedForWithOpenRGBOffOrTheOutputStopped) {
  auto server = server_on(0);
  auto off =
      make_test_controller({.clock = make_steady_clock(), .openrgb_enabled = false, .openrgb_port = server->port()});
  off->start(/*discover_when_idle=*/false);
  auto stopped = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  stopped->start(/*discover_when_idle=*/false);
  stopped->stop();
  AppControllerTestPeer(*stopped).run_openrgb_sender();
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  EXPECT_FALSE(waiting(*off));
  EXPECT_FALSE(waiting(*stopped));
  off->stop();
  EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), 0u);
}

// No server at all, one that lists no devices, or one that takes connections and never answers
// is nothing to wait for: the card does not say "Waiting". A server seen (it took a connection)
// longer than a new server may take to detect its devices is looked for again only at the
// slowest step.
TEST(AppControllerOpenRGBSearch, NoServerOrOneWithoutDevicesIsNotAWaitAndIsSearchedRarely) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<OpenRGBSdkServer>()> server;  // none: no server at all
  };
  const auto silent = [] {
    auto server = std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{});
    server->answer_nothing();
    return server;
  };
  const Case cases[] = {
      {"no server", {}},
      {"a server without devices", [] { return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{}); }},
      {"a server that never answers", silent},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<OpenRGBSdkServer> server = row.server ? row.server() : nullptr;
    testing::ClosedLoopbackPort no_server;
    const int port = server ? server->port() : no_server.port();
    auto clock = std::make_shared<ClockThatSkipsAhead>();
    auto c = make_test_controller({.clock = clock, .openrgb_port = port});
    c->start(/*discover_when_idle=*/false);
    // The first search is due 2 s after the start. Each search asks for the device count (the
    // silent server, over a connection it takes and never answers).
    const auto requests = [&server] { return server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT); };
    int waiting_shown = 0;
    const auto look = [&](int times) {
      for (int i = 0; i < times; ++i) {
        if (waiting(*c)) ++waiting_shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    };
    look(45);  // the first search has run (the silent server's may still be waiting for an answer)
    const size_t after_first_search = server ? requests() : 0;
    // Past the time a new server may take to detect its devices and past any search's pause: the
    // search that was due meanwhile runs, then the next one not before 30 s. Skipped between two
    // searches: one under way would take the skipped time as the moment the server was seen.
    {
      std::lock_guard between_searches(AppControllerTestPeer(*c).openrgb_discovery_lock());
      clock->skip(AppControllerTestPeer::NEW_SERVER_DETECTION_S + AppControllerTestPeer::REDISCOVER_PAUSE_MAX_S);
    }
    look(45);
    const size_t after_detection_time = server ? requests() : 0;
    look(40);
    c->stop();
    EXPECT_EQ(waiting_shown, 0) << "\"Waiting\" shown at that many of 130 looks";
    if (server) {
      EXPECT_GT(after_first_search, 0u) << "the first search never ran";
      EXPECT_EQ(requests(), after_detection_time) << "searched again within 4 s";
    }
  }
}

// The settings name a server that lists no devices, seen long enough to be looked for only at the
// slowest step; the user corrects the address in the file while the output runs. The server now
// named is looked for at once, and its devices are listed and driven, without a restart.
TEST(AppControllerOpenRGBSearch, AServerTheSettingsNowNameIsLookedForAtOnceAndDriven) {
  OpenRGBSdkServer wrong(OpenRGBSdkServer::Config{});
  auto right = server_on(0);
  auto clock = std::make_shared<ClockThatSkipsAhead>();
  std::atomic<size_t> listed{0};
  auto c = make_test_controller({.clock = clock, .openrgb_port = wrong.port()});
  c->on_openrgb_devices_found = [&](const DeviceList& inventory) { listed = inventory.size(); };
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 0, 255}});
  AppControllerTestPeer peer(*c);
  c->start(/*discover_when_idle=*/false);
  // Each search asks the server without devices three times.
  const auto searched = [&](size_t searches) {
    return test::eventually([&] {
      return wrong.count_of(OPENRGB_REQUEST_CONTROLLER_COUNT) >= 3 * searches && !peer.openrgb_discovery_running();
    });
  };
  ASSERT_TRUE(searched(1)) << "the first search never ended";
  {
    std::lock_guard between_searches(peer.openrgb_discovery_lock());
    clock->skip(AppControllerTestPeer::NEW_SERVER_DETECTION_S + AppControllerTestPeer::REDISCOVER_PAUSE_MAX_S);
  }
  ASSERT_TRUE(searched(2)) << "the search due after the skip never ran";  // the next one is 30 s away

  c->take_in_openrgb_address({{"openrgb", {{"host", "127.0.0.1"}, {"port", right->port()}}}});
  const bool driven = test::eventually([&] { return right->count_of(OPENRGB_UPDATELEDS) > 0; }, FIRST_SEEN_WITHIN);
  c->stop();
  EXPECT_TRUE(driven) << "the server the settings now name was not looked for";
  EXPECT_EQ(listed.load(), 1u) << "the inventory hands the window the server's device";
  EXPECT_EQ(c->device_manager->openrgb_transport->port(), right->port());
}

// Devices that are found but take no frame (the server drops the connection when a device is to
// switch to direct mode) are listed again with a growing pause, not at every check.
TEST(AppControllerOpenRGBSearch, TheBackOffResetsOnlyOnceAFrameReachesADevice) {
  auto server = server_on(0);
  server->close_on_request(OPENRGB_SETCUSTOMMODE);
  std::atomic<int> found{0};
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  c->on_openrgb_devices_found = [&](const DeviceList&) { ++found; };
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{255, 0, 0}});
  ASSERT_EQ(c->discover_devices().size(), 1u);
  c->start();
  // Searches due 2 s and 6 s after the start (pauses 2 s, 4 s, 8 s); each finds the device.
  std::this_thread::sleep_for(std::chrono::milliseconds(7000));
  c->stop();
  EXPECT_GE(found.load(), 1) << "the device was listed again";
  EXPECT_LE(found.load(), 2) << "listed again at every check";
  EXPECT_TRUE(waiting(*c) == false) << "a stopped output waits for nothing";
}

// While a scan lists the OpenRGB devices, the background search stays out of its way: it neither
// lists them beside the scan nor stores a list of its own after the scan's; it looks at its next
// check instead.
TEST(AppControllerOpenRGBSearch, TheBackgroundSearchNeverRunsBesideAScan) {
  auto server = server_on(0);
  std::atomic<int> found{0};
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  AppControllerTestPeer peer(*c);
  c->on_openrgb_devices_found = [&](const DeviceList&) { ++found; };
  // Devices listed, but no link: the search finds them awaited.
  peer.set_openrgb_devices({testing::make_test_device("openrgb-7", 12)});
  c->running = true;  // as the output's own search sees it, without a loop sending frames
  {
    const testing::LockHeldElsewhere scanning(peer.openrgb_discovery_lock());
    peer.make_openrgb_search_due();
    peer.look_for_openrgb_server();
    EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), 0u) << "listed beside the scan";
    EXPECT_EQ(found.load(), 0);
  }
  peer.look_for_openrgb_server();
  c->running = false;
  EXPECT_EQ(found.load(), 1) << "the search did not follow the scan";
  const DeviceList listed = peer.selected_openrgb_devices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->uuid, "openrgb-0");
}

}  // namespace
}  // namespace brilvane
