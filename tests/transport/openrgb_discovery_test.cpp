/*
 * Checks how controller records read from an OpenRGB server become Device entries, and what
 * discovery returns when the connection is fresh, kept, lost or never made. The mapping tests call
 * the conversion functions directly on hand-built controllers. The discovery tests go through a
 * TransportRig, which supplies the port, clock, timeouts and log lines shared by the transport and
 * the test server. They judge the result by the returned devices together with the server's
 * request counts, the time slept or the lines logged.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "openrgb_test_support.h"
#include "support/held_name_lookup.h"
#include "transport/openrgb_device_mapping.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::make_test_controller;
using testing::make_test_zone;
using testing::TransportRig;

constexpr int32_t GPU = 2;
constexpr int32_t MOTHERBOARD = OPENRGB_DEVICE_TYPE_MOTHERBOARD;

// Holds the environment variable at one value, or unset for null, for the length of a scope. The
// environment belongs to the whole process, so the destructor clears the variable to keep a value
// from reaching later tests; it does not restore an earlier one.
class ZoneSizeVariable {
 public:
  explicit ZoneSizeVariable(const char* value) {
    if (value) setenv("QUORVALE_OPENRGB_ADDRESSABLE_ZONE_SIZE", value, 1);
    else unsetenv("QUORVALE_OPENRGB_ADDRESSABLE_ZONE_SIZE");
  }
  ~ZoneSizeVariable() { unsetenv("QUORVALE_OPENRGB_ADDRESSABLE_ZONE_SIZE"); }
};

TEST(OpenRGBMapping, DeviceAndZoneRecords) {
  // Two spellings of "matrix", one of them in the middle of a name, show that letter case and
  // position do not matter for the layout. The sizes add up to the total checked below: 4 + 1 + 2
  // + 3 = 10.
  auto board = make_test_controller("", MOTHERBOARD,
                                    {make_test_zone("LED Matrix", 4), make_test_zone("MATRIX", 1),
                                     make_test_zone("Strip", 2), make_test_zone("", 3)});
  board.id = 7;
  const Device device = openrgb_device_record(board);
  EXPECT_EQ(device.name, "") << "an empty name stays empty";
  EXPECT_EQ(device.uuid, "openrgb-7");
  EXPECT_EQ(device.firmware_version, "openrgb");
  EXPECT_EQ(device.protocol, PROTOCOL_LEGACY);
  ASSERT_EQ(device.zones.size(), 4u);
  EXPECT_EQ(device.zones[0].layout_type, "matrix");
  EXPECT_EQ(device.zones[1].layout_type, "matrix");
  EXPECT_EQ(device.zones[2].layout_type, "linear");
  EXPECT_EQ(device.zones[3].name, "zone");
  EXPECT_EQ(device.total_leds(), 10);

  // Without zones, the LED list alone decides: 12 LEDs give one zone covering them all, and an
  // empty list gives no zone.
  OpenRGBController bare;
  bare.name = "Bare";
  bare.leds.resize(12);
  const Device with_leds = openrgb_device_record(bare);
  ASSERT_EQ(with_leds.zones.size(), 1u);
  EXPECT_EQ(with_leds.zones[0].name, "main");
  EXPECT_EQ(with_leds.zones[0].led_count, 12);
  bare.leds.clear();
  EXPECT_TRUE(openrgb_device_record(bare).zones.empty());

  auto huge = make_test_controller("Huge", GPU, {});
  huge.zones = {make_test_zone("Z", 0)};
  huge.zones[0].leds_count = 0xFFFFFFFF;
  // The LED list is made longer than 65535 too, so that neither the zone's claim nor the list's
  // length is the limit that takes effect.
  huge.leds.resize(70000);
  EXPECT_EQ(openrgb_device_record(huge).zones[0].led_count, 65535) << "capped at what can be addressed";
}

TEST(OpenRGBMapping, DefaultSizeOfEmptyZones) {
  struct Case {
    const char* variable;
    int32_t type;
    const char* zone;
    int64_t expected;
  };
  // With the variable unset, only a motherboard zone whose name contains "addressable", in any
  // case, gets 8. A valid number applies to any device type and zone name: spaces are trimmed, 0
  // is raised to 1 and an overflowing value saturates. Negative, fractional or non-numeric text
  // falls back to the default.
  const Case cases[] = {
      {nullptr, MOTHERBOARD, "JRAINBOW Addressable 1", 8}, {nullptr, MOTHERBOARD, "aRGB addressable", 8},
      {nullptr, MOTHERBOARD, "12V Header", 0},             {nullptr, GPU, "Addressable", 0},
      {" 30 ", MOTHERBOARD, "Addressable", 30},             {"0", MOTHERBOARD, "Addressable", 1},
      {"-4", MOTHERBOARD, "Addressable", 8},                {"3.5", MOTHERBOARD, "Addressable", 8},
      {"many", MOTHERBOARD, "Addressable", 8},              {"12", GPU, "Any zone", 12},
      {"99999999999999999999999", GPU, "z", INT64_MAX},
  };
  for (const auto& c : cases) {
    ZoneSizeVariable variable(c.variable);
    EXPECT_EQ(openrgb_default_addressable_zone_size(c.type, c.zone), c.expected)
        << (c.variable ? c.variable : "unset") << " / " << c.zone;
  }
}

TEST(OpenRGBMapping, ColoursKeepOrSwapRedAndBlue) {
  const Rgb rows[] = {{10, 20, 30}};
  EXPECT_EQ(openrgb_colors_from_rows(rows, false)[0], (OpenRGBColor{10, 20, 30}));
  EXPECT_EQ(openrgb_colors_from_rows(rows, true)[0], (OpenRGBColor{30, 20, 10}));
}

TEST(OpenRGBDiscovery, ListsDevicesAndSizesAddressableZonesOnce) {
  // The expected size of 8 is the default, so a value inherited from the environment must not
  // override it.
  ZoneSizeVariable unset(nullptr);
  TransportRig rig;
  auto server = rig.serve({make_test_controller("Board", MOTHERBOARD,
                                                {make_test_zone("JRGB", 1), make_test_zone("JARGB Addressable", 0)}),
                           make_test_controller("Card", GPU, {make_test_zone("Addressable", 0)})});
  auto transport = rig.make();
  const auto devices = transport->discover_devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].uuid, "openrgb-0");
  EXPECT_EQ(devices[0].zones[1].led_count, 8) << "resized and re-read in the same attempt";
  EXPECT_EQ(devices[1].zones[0].led_count, 0) << "a graphics card's zone is left alone";
  EXPECT_EQ(server->count_of(OPENRGB_RESIZEZONE), 1u);
  // The pauses between attempts go through the rig's clock, so zero means the first attempt was
  // enough.
  EXPECT_EQ(rig.clock.slept(), 0.0);

  transport->discover_devices();
  EXPECT_EQ(server->count_of(OPENRGB_RESIZEZONE), 1u) << "no second resize before a disconnect";

  auto controllers = server->controllers();
  controllers[0].zones[1].leds_count = 0;  // the server forgot the size
  testing::rebuild_test_leds(controllers[0]);
  server->set_controllers(controllers);
  // The new controller list is in place before the disconnect, so the next discovery connects
  // afresh and finds the zone empty again.
  transport->disconnect();
  EXPECT_EQ(transport->discover_devices()[0].zones[1].led_count, 8);
  EXPECT_EQ(server->count_of(OPENRGB_RESIZEZONE), 2u) << "sized again after a new connection";
  EXPECT_TRUE(server->malformed_requests().empty());
}

TEST(OpenRGBDiscovery, EmptyServerCostsThreeAttempts) {
  TransportRig rig;
  auto server = rig.serve({});
  auto transport = rig.make();
  EXPECT_TRUE(transport->discover_devices().empty());
  EXPECT_NEAR(rig.clock.slept(), 0.9, 1e-9);
  EXPECT_EQ(server->count_of(OPENRGB_REQUEST_CONTROLLER_COUNT), 4u) << "one on connecting, three refreshes";
}

TEST(OpenRGBDiscovery, NoServerGivesAnEmptyListEvenInsideTheBackoff) {
  TransportRig rig;
  auto transport = rig.make();
  EXPECT_TRUE(transport->discover_devices().empty());
  // The server starts only after the failed attempt, and the rig's clock is not advanced in
  // between, so the second discovery falls inside the backoff.
  auto server = rig.serve({make_test_controller("Strip", 4, {make_test_zone("Z", 3)})});
  EXPECT_EQ(transport->discover_devices().size(), 1u) << "discovery forces its attempt";
}

// The server is named and the name server never answers: a discovery ends with its own bound
// all the same, whichever lookup it waits on (the look at the port before a server start, or the
// connection's), and says why it found nothing.
TEST(OpenRGBDiscovery, ANameServerThatNeverAnswersEndsWithTheDiscoverysBound) {
  for (const bool auto_start : {true, false}) {
    SCOPED_TRACE(auto_start ? "the look at the port" : "the connection's lookup");
    const testing::HeldNameLookup name_server;
    TransportRig rig;
    rig.timeouts.discovery_s = 1.0;
    OpenRGBTransportServices services = rig.services();
    services.clock = MonotonicClock::system();  // the bound passes in real time
    services.name_lookup = name_server.lookup();
    OpenRGBTransport transport({.host = "openrgb-pc.example", .port = rig.port, .auto_start = auto_start},
                               std::move(services));
    // Locals are destroyed in reverse order, so the held lookup is let go before the transport is
    // destroyed.
    const testing::ReleasedAtEnd release_at_end{name_server};
    auto discovery = std::async(std::launch::async, [&] { return transport.discover_devices(); });
    // Six seconds leaves ample room above the one-second bound. The release comes before get(), so
    // a discovery that is still stuck fails this check instead of hanging the test.
    EXPECT_EQ(discovery.wait_for(std::chrono::seconds(6)), std::future_status::ready)
        << "the discovery waits for the name server";
    name_server.release();
    EXPECT_TRUE(discovery.get().empty());
    EXPECT_THAT(rig.lines(), ElementsAre(HasSubstr("openrgb-pc.example: given up waiting for the name server")));
  }
}

TEST(OpenRGBDiscovery, LostStreamKeepsTheKnownListAndReconnectsNextTime) {
  TransportRig rig;
  auto server = rig.serve({make_test_controller("Strip", 4, {make_test_zone("Z", 3)})});
  auto transport = rig.make();
  ASSERT_EQ(transport->discover_devices().size(), 1u);
  // The connection closes after whichever reply is sent first, and controller data is also cut to
  // 20 bytes, so the refresh cannot complete.
  server->set_reply_hook([](const testing::SdkPacket& request, std::vector<uint8_t>& reply) {
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_DATA) reply.resize(20);
    return testing::OpenRGBSdkServer::ReplyAction::SendAndClose;
  });
  // The one device is the entry remembered from the first discovery, since the connection is
  // already gone.
  EXPECT_EQ(transport->discover_devices().size(), 1u);
  EXPECT_FALSE(transport->_connected());
  server->set_reply_hook(nullptr);
  EXPECT_EQ(transport->discover_devices().size(), 1u);
  EXPECT_TRUE(transport->_connected());
}

}  // namespace
}  // namespace brilvane
