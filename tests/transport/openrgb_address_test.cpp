// The user corrects the OpenRGB server's address in the settings while the program runs: the
// transport goes there from its next operation on, and never changes it inside one (a connection
// attempt, a discovery), so each works with one address throughout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "openrgb_test_support.h"
#include "support/held_name_lookup.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using namespace std::chrono_literals;
using testing::make_test_controller;
using testing::make_test_zone;
using testing::OpenRGBSdkServer;
using testing::TransportRig;

std::vector<std::string> names_of(const std::vector<Device>& devices) {
  std::vector<std::string> names;
  for (const Device& device : devices) names.push_back(device.name);
  return names;
}

OpenRGBSdkServer::Config serving(const char* name, int port) {
  return {4, {make_test_controller(name, 4, {make_test_zone("Z", 5)})}, port};
}

// Connected, or failing at a wrong address: the next connection after the correction goes to the
// address given, at once (the back-off the wrong one built is gone), and the connection held to the
// server before is dropped.
TEST(OpenRGBTransportAddress, TheNextConnectionGoesToTheCorrectedAddress) {
  TransportRig rig;  // nothing listens on rig.port
  OpenRGBSdkServer right(serving("Right", testing::free_loopback_port()));
  auto transport = rig.make();
  EXPECT_FALSE(transport->connect(true, true));
  EXPECT_GT(transport->backoff_state().next_connect_attempt_ts, rig.clock.now());

  EXPECT_TRUE(transport->set_address("127.0.0.1", right.port()));
  EXPECT_FALSE(transport->set_address("127.0.0.1", right.port())) << "there already";
  EXPECT_EQ(transport->port(), right.port());
  EXPECT_EQ(transport->backoff_state().next_connect_attempt_ts, 0.0);
  EXPECT_TRUE(transport->connect()) << "unforced, at once";
  EXPECT_THAT(names_of(transport->discover_devices()), ::testing::ElementsAre("Right"));

  OpenRGBSdkServer other(serving("Other", rig.port));
  EXPECT_TRUE(transport->set_address("127.0.0.1", rig.port));
  EXPECT_FALSE(transport->_connected()) << "the link to the server before is dropped";
  EXPECT_THAT(names_of(transport->discover_devices()), ::testing::ElementsAre("Other"));
}

// An address given while a connection attempt waits for the server's name takes effect as the
// attempt ends: the attempt fails at the address it began with, and the next goes to the new one.
TEST(OpenRGBTransportAddress, AnAttemptUnderWayEndsAtTheAddressItBeganWith) {
  const testing::HeldNameLookup name_server;
  TransportRig rig;
  OpenRGBSdkServer right(serving("Right", rig.port));
  OpenRGBTransportServices services = rig.services();
  services.name_lookup = name_server.lookup();
  OpenRGBTransport transport({.host = "openrgb-pc.example", .port = rig.port, .auto_start = false},
                             std::move(services));
  const testing::ReleasedAtEnd release_at_end{name_server};
  auto attempt = std::async(std::launch::async, [&] { return transport.connect(false, true); });
  ASSERT_TRUE(name_server.asked(1)) << "the attempt looks the name up";

  EXPECT_TRUE(transport.set_address("127.0.0.1", rig.port));
  EXPECT_EQ(transport.host(), "openrgb-pc.example") << "not inside the attempt";
  name_server.release();
  EXPECT_FALSE(attempt.get());
  EXPECT_EQ(transport.host(), "127.0.0.1");
  EXPECT_THAT(rig.lines(), ::testing::ElementsAre(::testing::HasSubstr("openrgb-pc.example:")));
  EXPECT_TRUE(transport.connect()) << "unforced, at once, at the new address";
}

// A discovery under way when the address changes lists nothing: the devices it found belong to a
// server the settings no longer name.
TEST(OpenRGBTransportAddress, ADiscoveryUnderWayListsNothingOfTheServerBefore) {
  TransportRig rig;
  OpenRGBSdkServer before(serving("Before", rig.port));
  OpenRGBSdkServer after(serving("After", testing::free_loopback_port()));
  auto transport = rig.make();
  ASSERT_TRUE(transport->connect(true, true));

  // Held on the heap: the server's thread may still look at it as the test ends.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
  };
  const auto hold = std::make_shared<Hold>();
  before.set_reply_hook([hold](const testing::SdkPacket& request, std::vector<uint8_t>&) {
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_COUNT) {
      std::unique_lock lock(hold->mutex);
      hold->held = true;
      hold->changed.notify_all();
      hold->changed.wait_for(lock, 20s, [&] { return hold->released; });
    }
    return OpenRGBSdkServer::ReplyAction::Send;
  });
  auto discovery = std::async(std::launch::async, [&] { return transport->discover_devices(); });
  {
    std::unique_lock lock(hold->mutex);
    ASSERT_TRUE(hold->changed.wait_for(lock, 20s, [&] { return hold->held; })) << "the discovery asks the server";
  }
  EXPECT_TRUE(transport->set_address("127.0.0.1", after.port()));
  EXPECT_EQ(transport->port(), rig.port) << "not inside the discovery";
  {
    std::lock_guard lock(hold->mutex);
    hold->released = true;
  }
  hold->changed.notify_all();
  EXPECT_TRUE(discovery.get().empty());
  EXPECT_EQ(transport->port(), after.port());
  EXPECT_THAT(names_of(transport->discover_devices()), ::testing::ElementsAre("After"));
}

}  // namespace
}  // namespace brilvane
