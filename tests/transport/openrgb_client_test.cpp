/*
 * Runs the OpenRGB client against an SDK server inside the test process, over a real loopback
 * connection. Constructing the client already negotiates the version and reads the device list, so
 * a reply hook set before it shapes the handshake and one set after it touches later requests
 * alone. The hook can delay, cut or replace a reply before it goes out. The tests then compare the
 * client's device list and broken state with the packets the server recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/eventually.h"
#include "support/heap_mutex.h"
#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_client.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::OpenRGBSdkServer;
using testing::make_test_controller;
using testing::make_test_zone;

// Short waits keep the failing cases quick. The late version answer below is held back 600 ms,
// which has to stay longer than the client's wait for it, so check that case when changing these.
constexpr OpenRGBClientTimeouts FAST{1.0, 0.2, 2.0};

// Seven LEDs: zone 0 is a 2 by 2 matrix of four, zone 1 a strip of three. An empty version stands
// for a server that does not answer the version request.
OpenRGBSdkServer::Config one_board(std::optional<uint32_t> version) {
  auto zone = make_test_zone("LED Matrix", 4);
  zone.matrix_height = 2;
  zone.matrix_width = 2;
  zone.matrix_map = {0, 1, 2, 3};
  zone.segments = {{"half", 0, 0, 2}};
  return {version, {make_test_controller("Board", 0, {zone, make_test_zone("Strip", 3)})}};
}

TEST(OpenRGBClient, NegotiatesTheVersionAndParsesEachLayout) {
  struct Case {
    std::optional<uint32_t> server;
    uint32_t expected;
    // A server that answers the version request only after the client's wait for it (one that
    // was hung, or is still starting): its answer comes all the same, ahead of the others.
    std::chrono::milliseconds answer_after{0};
  };
  // The agreed version is the lower of the server's and the client's own 4, so 6 gives 4; no
  // answer at all counts as 0.
  for (const Case& c : {Case{3, 3}, Case{4, 4}, Case{6, 4}, Case{std::nullopt, 0},
                        Case{4, 4, std::chrono::milliseconds(600)}}) {
    SCOPED_TRACE(::testing::PrintToString(c.server) + " after " + std::to_string(c.answer_after.count()) + " ms");
    OpenRGBSdkServer server(one_board(c.server));
    // Set before the client exists, because its constructor sends the version request that is to
    // be delayed.
    server.set_reply_hook([&c](const testing::SdkPacket& request, std::vector<uint8_t>&) {
      if (request.packet_id == OPENRGB_REQUEST_PROTOCOL_VERSION) std::this_thread::sleep_for(c.answer_after);
      return OpenRGBSdkServer::ReplyAction::Send;
    });
    OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);
    EXPECT_EQ(client.protocol_version(), c.expected);
    ASSERT_EQ(client.devices().size(), 1u);
    const auto& board = client.devices()[0];
    EXPECT_EQ(board.name, "Board");
    EXPECT_EQ(board.vendor, c.expected >= 1 ? "Test Vendor" : "");
    EXPECT_EQ(board.zones[0].segments.size(), c.expected >= 4 ? 1u : 0u);
    EXPECT_EQ(board.zones[0].matrix_map.size(), 4u);
    EXPECT_EQ(board.leds.size(), 7u);

    EXPECT_EQ(server.client_name(), "Quorvale");
    EXPECT_EQ(server.count_of(OPENRGB_REQUEST_PROFILE_LIST), c.expected >= 2 ? 1u : 0u);
    EXPECT_EQ(server.count_of(200), 0u) << "the plugin list is never requested";
    // The order matters: the client offers its highest version, 4, then gives its name, and asks
    // for controller data with the agreed version, since that decides the layout of the reply. A
    // server at 3 therefore sees 4 in packet 0 and 3 in packet 3.
    const auto packets = server.received();
    ASSERT_GE(packets.size(), 4u);
    EXPECT_EQ(packets[0].packet_id, OPENRGB_REQUEST_PROTOCOL_VERSION);
    EXPECT_EQ(packets[0].payload, encode_openrgb_u32(4));
    EXPECT_EQ(packets[1].packet_id, OPENRGB_SET_CLIENT_NAME);
    EXPECT_EQ(packets[3].packet_id, OPENRGB_REQUEST_CONTROLLER_DATA);
    EXPECT_EQ(packets[3].payload, encode_openrgb_u32(c.expected));
    EXPECT_TRUE(server.malformed_requests().empty());
  }
}

TEST(OpenRGBClient, SkipsUnannouncedPackets) {
  OpenRGBSdkServer server(one_board(4));
  server.set_unsolicited_notices(true);
  OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);
  EXPECT_EQ(client.protocol_version(), 4u);
  client.update();
  EXPECT_EQ(client.devices().size(), 1u);
  EXPECT_FALSE(client.broken());
}

TEST(OpenRGBClient, MalformedRepliesFailAndBreakTheClient) {
  using Hook = OpenRGBSdkServer::ReplyHook;
  using Action = OpenRGBSdkServer::ReplyAction;
  struct Case {
    const char* what;
    Hook hook;
  };
  const Case cases[] = {
      {"truncated block, connection closed",
       [](const testing::SdkPacket& request, std::vector<uint8_t>& reply) {
         if (request.packet_id != OPENRGB_REQUEST_CONTROLLER_DATA) return Action::Send;
         // The header still announces the full length, so the client is left waiting for bytes
         // until the close ends the read.
         reply.resize(reply.size() / 2);
         return Action::SendAndClose;
       }},
      {"block shorter than its size field",
       [](const testing::SdkPacket& request, std::vector<uint8_t>& reply) {
         if (request.packet_id != OPENRGB_REQUEST_CONTROLLER_DATA) return Action::Send;
         // Ten bytes short, never below the header (a shorter reply would wrap the size around).
         reply.resize(std::max<size_t>(reply.size(), OPENRGB_HEADER_SIZE + 10) - 10);
         // The packet header is rewritten to the shortened length, so the packet itself arrives
         // whole and the fault lies in the block's own size field. With the old header the client
         // would wait for ten bytes that do not come.
         const auto header = encode_openrgb_header({request.device_index, request.packet_id,
                                                    static_cast<uint32_t>(reply.size() - OPENRGB_HEADER_SIZE)});
         std::copy(header.begin(), header.end(), reply.begin());
         return Action::Send;
       }},
      {"absurd controller count",
       [](const testing::SdkPacket& request, std::vector<uint8_t>& reply) {
         if (request.packet_id != OPENRGB_REQUEST_CONTROLLER_COUNT) return Action::Send;
         reply = encode_openrgb_packet(0, request.packet_id, encode_openrgb_u32(0xFFFFFFFF));
         return Action::Send;
       }},
      {"payload above 16 MiB announced",
       [](const testing::SdkPacket& request, std::vector<uint8_t>& reply) {
         if (request.packet_id != OPENRGB_REQUEST_CONTROLLER_COUNT) return Action::Send;
         // A header alone, announcing 2147483647 bytes that never follow: the client has to refuse
         // on the announced size.
         reply = encode_openrgb_header({0, request.packet_id, 0x7FFFFFFF});
         return Action::Send;
       }},
  };
  for (const auto& c : cases) {
    OpenRGBSdkServer server(one_board(4));
    OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);
    // Set after connecting, so the first list is read undisturbed and is there to be kept when the
    // update fails.
    server.set_reply_hook(c.hook);
    EXPECT_ANY_THROW(client.update()) << c.what;
    EXPECT_TRUE(client.broken()) << c.what;
    EXPECT_EQ(client.devices().size(), 1u) << c.what << ": the list read before stays";
    EXPECT_THROW(client.update(), ConnectionError) << c.what;
  }
}

TEST(OpenRGBClient, ModeZoneAndColourRequests) {
  OpenRGBSdkServer server(one_board(4));
  OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);

  client.set_custom_mode(0);
  EXPECT_EQ(server.count_of(OPENRGB_SETCUSTOMMODE), 1u);
  EXPECT_EQ(server.count_of(OPENRGB_UPDATEMODE), 1u);
  EXPECT_EQ(client.devices()[0].current_mode()->name, "Direct");

  // Growing the strip from 3 to 5 makes 4 + 5 = 9 LEDs, the count the colour requests below must
  // match exactly.
  client.resize_zone(0, 1, 5);
  EXPECT_EQ(client.devices()[0].zones[1].leds_count, 5u) << "re-read after the resize";
  // 2147483648 is one more than a signed 32-bit integer holds.
  EXPECT_THROW(client.resize_zone(0, 1, int64_t{1} << 31), std::invalid_argument);
  EXPECT_FALSE(client.broken()) << "a size that does not fit is refused before sending";

  const std::vector<OpenRGBColor> nine(9, OpenRGBColor{1, 2, 3});
  client.update_leds(0, nine);
  EXPECT_THROW(client.update_leds(0, std::span(nine).first(8)), std::invalid_argument);
  client.update_zone_leds(0, 1, std::span(nine).first(5));
  EXPECT_THROW(client.update_zone_leds(0, 1, std::span(nine).first(4)), std::invalid_argument);
  EXPECT_THROW(client.set_mode(0, "Rainbow"), std::runtime_error);
  // Mode names match without regard to case. This comes after the colour requests, which need the
  // per-LED mode set at the start.
  client.set_mode(0, "STATIC");
  EXPECT_EQ(client.devices()[0].current_mode()->name, "Static");
  EXPECT_FALSE(client.broken());

  client.update();  // waits for the server to have handled everything sent before
  EXPECT_TRUE(server.malformed_requests().empty());
  const auto board = server.controllers()[0];
  EXPECT_EQ(board.colors.size(), 9u);
  EXPECT_EQ(board.colors[8], (OpenRGBColor{1, 2, 3}));
}

TEST(OpenRGBClient, ColoursAreNotSentOutsideAPerLedMode) {
  OpenRGBSdkServer server(one_board(4));
  OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);
  client.update_leds(0, std::vector<OpenRGBColor>(7));
  // A full round trip, so that a count of zero cannot merely mean a colour packet is still on its
  // way.
  client.update();
  EXPECT_EQ(server.count_of(OPENRGB_UPDATELEDS), 0u);
}

// The answer to a probe that arrives in parts (the header and some of the payload now, the rest
// later) is read as far as it has come: the check never waits for the rest, which is read on
// at a later check.
TEST(OpenRGBClient, AProbeAnswerArrivingInPartsIsNeverWaitedFor) {
  // The first cut falls inside the header, the second inside the four-byte payload.
  for (const size_t first_part : {size_t{10}, OPENRGB_HEADER_SIZE + 2}) {
    SCOPED_TRACE(first_part);
    OpenRGBSdkServer server(one_board(4));
    test::HeapMutex<> mutex;
    std::vector<uint8_t> rest;
    size_t versions = 0;
    server.set_reply_hook([&](const testing::SdkPacket& request, std::vector<uint8_t>& reply) {
      std::lock_guard lock(mutex);
      // The first version request is the connection's own; the second is the probe, whose answer
      // is cut.
      if (request.packet_id == OPENRGB_REQUEST_PROTOCOL_VERSION && ++versions == 2) {
        rest.assign(reply.begin() + static_cast<std::ptrdiff_t>(first_part), reply.end());
        reply.resize(first_part);
      }
      return OpenRGBSdkServer::ReplyAction::Send;
    });
    OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);
    client.send_probe();
    ASSERT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_REQUEST_PROTOCOL_VERSION) == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the first part arrives
    EXPECT_FALSE(client.probe_answered()) << "half an answer is no answer";
    EXPECT_FALSE(client.probe_answered());
    {
      // The hook fills rest while it handles the server's request, so it is read under the same
      // lock.
      std::lock_guard lock(mutex);
      server.send_to_clients(rest);
    }
    EXPECT_TRUE(test::eventually([&] { return client.probe_answered(); }));
    client.update();
    EXPECT_EQ(client.devices().size(), 1u) << "the stream is still in step";
    EXPECT_FALSE(client.broken());
  }
}

// A probe is made of a request every server of that protocol answers (the count where the
// version is 0), and its answer, which comes first, is never taken for the answer to a request
// sent after it: the list read afterwards is the one the server has then (a second device joined
// after the probe was answered), and the probe counts as answered.
TEST(OpenRGBClient, AProbeIsAnsweredBeforeTheRequestsThatFollowIt) {
  struct Case {
    std::optional<uint32_t> server;
    uint32_t probe_packet;
  };
  // The version request serves as probe only where the server has a version above 0; a server
  // without one would leave it unanswered.
  for (const Case& c : {Case{4, OPENRGB_REQUEST_PROTOCOL_VERSION}, Case{0, OPENRGB_REQUEST_CONTROLLER_COUNT},
                        Case{std::nullopt, OPENRGB_REQUEST_CONTROLLER_COUNT}}) {
    SCOPED_TRACE(::testing::PrintToString(c.server));
    OpenRGBSdkServer server(one_board(c.server));
    OpenRGBClient client("Quorvale", "127.0.0.1", server.port(), FAST);
    std::atomic<bool> probe_answered{false};
    // Set after the connection's own requests: the first one of the probe's kind is the probe.
    server.set_reply_hook([&, seen = size_t{0}](const testing::SdkPacket& request, std::vector<uint8_t>&) mutable {
      if (request.packet_id == c.probe_packet && ++seen == 1) probe_answered = true;
      return OpenRGBSdkServer::ReplyAction::Send;
    });
    client.send_probe();
    // The reply is already built when the hook runs, so from here the probe's answer holds the old
    // state, a count of 1 in the count cases. Adding the second device earlier could let it report
    // 2 and hide a mix-up.
    ASSERT_TRUE(test::eventually([&] { return probe_answered.load(); }));
    auto two = server.controllers();
    two.push_back(make_test_controller("Strip", 4, {make_test_zone("Z", 5)}));
    server.set_controllers(two);
    client.update();
    EXPECT_EQ(client.devices().size(), 2u) << "the probe's answer was taken for the count asked after it";
    EXPECT_TRUE(client.probe_answered());
    EXPECT_FALSE(client.broken());
  }
}

TEST(OpenRGBClient, RefusedConnectionThrows) {
  int port = 0;
  {
    // The server lives just long enough to obtain a port; once it is gone, nothing listens there.
    OpenRGBSdkServer server(one_board(4));
    port = server.port();
  }
  EXPECT_THROW(OpenRGBClient("Quorvale", "127.0.0.1", port, FAST), ConnectionError);
}

}  // namespace
}  // namespace brilvane
