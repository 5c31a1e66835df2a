// A hostile or broken OpenRGB server: what one discovery accepts, how long it may take, and that
// each refusal is said in one clear line. The replies come from support/openrgb_hostile_replies.h.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "openrgb_test_support.h"
#include "support/openrgb_hostile_replies.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using ::testing::HasSubstr;
using testing::make_test_controller;
using testing::make_test_zone;
using testing::OpenRGBSdkServer;
using testing::TransportRig;

// Discovery on `rig`'s port finds nothing, and says why in one line that names the server.
void expect_refused(TransportRig& rig, const std::string& reason) {
  auto transport = rig.make();
  EXPECT_TRUE(transport->discover_devices().empty());
  EXPECT_FALSE(transport->_connected());
  const auto lines = rig.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("OpenRGB server at 127.0.0.1:" + std::to_string(rig.port)));
  EXPECT_THAT(lines[0], HasSubstr(reason));
}

TEST(OpenRGBHostilePeer, ZonesClaimingMoreLedsThanTheListAreCutToTheList) {
  TransportRig rig;
  auto server = rig.serve({testing::overclaiming_controller(3, 65535, 100),
                           testing::overclaiming_controller(40, 65535, 65535)});
  const auto devices = rig.make()->discover_devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].total_leds(), 100) << "not 3 x 65535";
  EXPECT_EQ(devices[0].zones[0].led_count, 100);
  EXPECT_EQ(devices[0].zones[1].led_count, 0);
  EXPECT_EQ(devices[1].total_leds(), 65535) << "what one colour update carries, not 40 x 65535";
  const auto lines = rig.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("its zones claim 196605 LEDs, its LED list holds 100; only the first 100"));
  EXPECT_THAT(lines[1], HasSubstr("its zones claim 2621400 LEDs, its LED list holds 65535"));
}

TEST(OpenRGBHostilePeer, DeviceWithAnEmptyLedListGetsNoLedsAndOneLine) {
  TransportRig rig;
  auto server = rig.serve({testing::overclaiming_controller(1, 10, 0)});
  const auto devices = rig.make()->discover_devices();
  ASSERT_EQ(devices.size(), 1u) << "still listed";
  EXPECT_EQ(devices[0].total_leds(), 0);
  ASSERT_EQ(rig.lines().size(), 1u);
  EXPECT_THAT(rig.lines()[0], HasSubstr("(openrgb-0) has no LED to drive (its zones claim 10 LEDs, its LED list "
                                      "holds 0): it gets no colours"));
}

TEST(OpenRGBHostilePeer, TooManyControllersAreRefusedUnread) {
  TransportRig rig;
  auto server = rig.serve({make_test_controller("Strip", 4, {make_test_zone("Z", 3)})});
  server->set_reply_hook(testing::answer_controller_count(OPENRGB_MAX_CONTROLLERS + 1));
  expect_refused(rig, "lists 1025 controllers, more than the 1024 accepted; refused");
  EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_DATA), 0u) << "not one controller was read";
}

TEST(OpenRGBHostilePeer, ControllerListAboveItsByteBoundIsRefused) {
  TransportRig rig;
  std::vector<OpenRGBController> controllers;
  for (int i = 0; i < 5; ++i) controllers.push_back(make_test_controller("S", 4, {make_test_zone("Z", 1)}));
  auto server = rig.serve(std::move(controllers));
  server->set_reply_hook(testing::pad_controller_data(4u * 1024u * 1024u));  // 5 x 4 MiB > 16 MiB
  expect_refused(rig, "controller list is larger than 16 MiB; refused");
  EXPECT_LE(server->count_of(OPENRGB_REQUEST_CONTROLLER_DATA), 4u) << "refused before the fifth";
}

// A 2^31 x 2^31 matrix in an 8-byte block: the decoder reports its own protocol error (never a
// length error), so the client is marked broken and the server refused.
TEST(OpenRGBHostilePeer, HugeMatrixIsAProtocolError) {
  for (uint32_t version : {0u, 4u}) {
    const auto block = testing::huge_matrix_controller_block(version);
    EXPECT_THROW(decode_openrgb_controller(block, version, 0), OpenRGBProtocolError) << version;
  }

  OpenRGBSdkServer server({4, {make_test_controller("Keys", 5, {make_test_zone("Z", 1)})}});
  OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), {1.0, 0.5, 2.0});
  server.set_reply_hook(testing::replace_controller_data(testing::huge_matrix_controller_block(4)));
  EXPECT_THROW(client.update(), OpenRGBProtocolError);
  EXPECT_TRUE(client.broken());

  TransportRig rig;
  auto served = rig.serve({make_test_controller("Keys", 5, {make_test_zone("Z", 1)})});
  served->set_reply_hook(testing::replace_controller_data(testing::huge_matrix_controller_block(4)));
  expect_refused(rig, "matrix size does not match its block");
}

// One discovery has one time budget: a server that answers every controller slowly is given up
// once it is spent, however many controllers it announces.
TEST(OpenRGBHostilePeer, DiscoveryStopsWhenItsBudgetIsSpent) {
  TransportRig rig;
  rig.timeouts.discovery_s = 1.0;
  std::vector<OpenRGBController> controllers;
  for (int i = 0; i < 12; ++i) controllers.push_back(make_test_controller("S", 4, {make_test_zone("Z", 1)}));
  auto server = rig.serve(std::move(controllers));
  server->set_reply_hook(testing::delay_controller_data(std::chrono::milliseconds(250)));
  expect_refused(rig, "took too long to list its devices");
  EXPECT_LT(server->count_of(OPENRGB_REQUEST_CONTROLLER_DATA), 12u) << "given up before the last controller";
}

// An interrupt (Ctrl+C of a headless run) ends a discovery that waits for a silent server, and
// says nothing about the server.
TEST(OpenRGBHostilePeer, InterruptEndsADiscoveryWaitingForASilentServer) {
  TransportRig rig;
  rig.timeouts.request_s = 30.0;
  rig.timeouts.discovery_s = 60.0;
  auto server = rig.serve({make_test_controller("S", 4, {make_test_zone("Z", 1)})});
  std::atomic<bool> interrupt{false};
  server->set_reply_hook([&](const testing::SdkPacket& request, std::vector<uint8_t>&) {
    if (request.packet_id != OPENRGB_REQUEST_CONTROLLER_DATA) return OpenRGBSdkServer::ReplyAction::Send;
    interrupt = true;  // Ctrl+C while the server keeps its answer
    return OpenRGBSdkServer::ReplyAction::Drop;
  });
  auto services = rig.services();
  services.interrupted = [&] { return interrupt.load(); };
  OpenRGBTransport transport(OpenRGBTransportOptions{.port = rig.port, .swap_rb = false}, services);
  auto discovery = std::async(std::launch::async, [&] { return transport.discover_devices(); });
  ASSERT_EQ(discovery.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "still waiting for the 30 s answer";
  EXPECT_TRUE(discovery.get().empty());
  EXPECT_TRUE(rig.lines().empty()) << "an interrupt is no fault of the server";
}

}  // namespace
}  // namespace brilvane
