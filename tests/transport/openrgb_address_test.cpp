// The user corrects the OpenRGB server's address in the settings while the program runs: the
// transport goes there from its next operation on, and never changes it inside one (a connection
// attempt, a discovery), so each works with one address throughout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "openrgb_test_support.h"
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

// Holds the server's answer to the first device count asked for after arm() until release():
// an operation of the transport is under way meanwhile. On the heap, shared with the server's
// thread, which may still look at it as the test ends.
class HeldAnswer {
 public:
  static std::shared_ptr<HeldAnswer> on(OpenRGBSdkServer& server) {
    auto held = std::make_shared<HeldAnswer>();
    server.set_reply_hook([held](const testing::SdkPacket& request, std::vector<uint8_t>&) {
      if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_COUNT) held->hold();
      return OpenRGBSdkServer::ReplyAction::Send;
    });
    return held;
  }
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [this] { return held_; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  void hold() {
    std::unique_lock lock(mutex_);
    if (!armed_ || held_) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 20s, [this] { return released_; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool held_ = false;
  bool released_ = false;
};

// An address given while a connection attempt waits for the server's answer takes effect as the
// attempt ends: the attempt connects to the server it began with, that connection is dropped as
// it ends, and the next goes to the new address.
TEST(OpenRGBTransportAddress, AnAttemptUnderWayEndsAtTheAddressItBeganWith) {
  TransportRig rig;
  OpenRGBSdkServer before(serving("Before", rig.port));
  OpenRGBSdkServer after(serving("After", testing::free_loopback_port()));
  auto transport = rig.make();
  const auto held = HeldAnswer::on(before);
  held->arm();
  auto attempt = std::async(std::launch::async, [&] { return transport->connect(true, true); });
  ASSERT_TRUE(held->wait_until_held()) << "the attempt asks the server";

  EXPECT_TRUE(transport->set_address("127.0.0.1", after.port()));
  EXPECT_EQ(transport->port(), rig.port) << "not inside the attempt";
  held->release();
  EXPECT_TRUE(attempt.get()) << "connected to the server it began with";
  EXPECT_EQ(transport->port(), after.port());
  EXPECT_FALSE(transport->_connected()) << "that connection is dropped as the attempt ends";
  EXPECT_THAT(names_of(transport->discover_devices()), ::testing::ElementsAre("After"));
}

// A discovery under way when the address changes lists nothing: the devices it found belong to a
// server the settings no longer name.
TEST(OpenRGBTransportAddress, ADiscoveryUnderWayListsNothingOfTheServerBefore) {
  TransportRig rig;
  OpenRGBSdkServer before(serving("Before", rig.port));
  OpenRGBSdkServer after(serving("After", testing::free_loopback_port()));
  auto transport = rig.make();
  const auto held = HeldAnswer::on(before);
  ASSERT_TRUE(transport->connect(true, true));
  held->arm();
  auto discovery = std::async(std::launch::async, [&] { return transport->discover_devices(); });
  ASSERT_TRUE(held->wait_until_held()) << "the discovery asks the server";

  EXPECT_TRUE(transport->set_address("127.0.0.1", after.port()));
  EXPECT_EQ(transport->port(), rig.port) << "not inside the discovery";
  held->release();
  EXPECT_TRUE(discovery.get().empty());
  EXPECT_EQ(transport->port(), after.port());
  EXPECT_THAT(names_of(transport->discover_devices()), ::testing::ElementsAre("After"));
}

}  // namespace
}  // namespace brilvane
