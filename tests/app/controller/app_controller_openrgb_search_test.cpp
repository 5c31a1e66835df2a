// An OpenRGB server that restarts, or starts after the program, has its devices driven again
// without a scan; meanwhile the transport status says the server is waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::OpenRGBSdkServer;

// Longer than the search's first pauses (2 s, 4 s, 8 s) together, with room for a loaded machine.
constexpr auto PICKED_UP_WITHIN = std::chrono::seconds(30);

std::unique_ptr<OpenRGBSdkServer> server_on(int port) {
  return std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{
      .controllers = {testing::make_test_controller("Keyboard", 5, {testing::make_test_zone("Keys", 12)})},
      .port = port});
}

bool waiting(AppController& c) { return c.get_transport_status().value("openrgb_waiting", false); }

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
  const int port = testing::free_loopback_port();
  auto c = make_test_controller({.clock = make_steady_clock(), .openrgb_port = port});
  std::atomic<int> found_calls{0};
  size_t listed = 0;
  c->on_openrgb_devices_found = [&](const DeviceList& inventory) {
    listed = inventory.size();
    ++found_calls;
  };
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 0, 255}});
  c->start();
  EXPECT_TRUE(test::eventually([&] { return waiting(*c); }));

  auto server = server_on(port);
  const bool driven = test::eventually([&] { return server->count_of(OPENRGB_UPDATELEDS) > 0; }, PICKED_UP_WITHIN);
  c->stop();
  EXPECT_TRUE(driven) << "a server started after the program was never picked up";
  EXPECT_EQ(found_calls.load(), 1);
  EXPECT_EQ(listed, 1u) << "the inventory hands the window the server's device";
  EXPECT_FALSE(waiting(*c)) << "a stopped output waits for nothing";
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

TEST(AppControllerOpenRGBSearch, NothingIsLookedForWithOpenRGBOffOrTheOutputStopped) {
  auto server = server_on(0);
  auto off = make_test_controller({.clock = make_steady_clock(), .openrgb_enabled = false, .openrgb_port = server->port()});
  off->start();
  auto stopped = make_test_controller({.clock = make_steady_clock(), .openrgb_port = server->port()});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  off->stop();
  EXPECT_FALSE(waiting(*off));
  EXPECT_FALSE(waiting(*stopped));
  EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), 0u);
}

}  // namespace
}  // namespace brilvane
