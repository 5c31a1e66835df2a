/*
 * Runs DeviceManager against a rig that stands in for the HID bus, the OpenRGB server and process
 * starts. The tests follow the manager's own path: options are coerced and clamped, a scan turns
 * enumerated records into sorted endpoints and a scan record, and an identify exchange turns an
 * endpoint into a device and an open transport. Full discovery joins those steps and adds OpenRGB
 * devices, or a placeholder when nothing is found. Most expectations concern shared state, namely
 * the last scan record, the transport and the active device, and which failures may replace it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "device_manager_rig.h"
#include "support/scoped_env.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::bytes_of;
using testing::DeviceManagerRig;
using ::testing::ElementsAre;

// Keeps the rows in their recorded order, so callers can assert on sorting as well as content.
std::vector<std::string> product_strings(const std::vector<HidScanMatch>& rows) {
  std::vector<std::string> out;
  for (const HidScanMatch& row : rows) out.push_back(row.product_string);
  return out;
}

// Fills in the built-in vendor and product ids, so a record made here can only be turned down for
// its path, usage page or strings. Records with foreign ids are written out as braces instead.
HidEnumerationRecord record_of(const std::string& path, std::string product, std::string manufacturer,
                               int usage_page = BRILVANE_USB_USAGE_PAGE) {
  return {bytes_of(path), BRILVANE_USB_VID, BRILVANE_USB_PID, usage_page, std::move(product), std::move(manufacturer)};
}

// Covers three sources of values: built-in defaults, options that must be coerced or clamped, and
// options that are passed on to the OpenRGB client unchanged.
TEST(DeviceManagerConstruction, DefaultsAndClamps) {
  DeviceManagerRig rig;
  const auto fresh = rig.make();
  EXPECT_EQ(fresh->vid, 0x1A86);
  EXPECT_EQ(fresh->pid, 0x2107);
  EXPECT_EQ(fresh->usage_page, 0xFF00);
  EXPECT_EQ(fresh->identify_timeout_ms, 60);
  EXPECT_EQ(fresh->auto_identify_limit, 4);
  EXPECT_FALSE(fresh->transport);
  EXPECT_FALSE(fresh->active_device);
  ASSERT_TRUE(fresh->openrgb_transport) << "a client exists even while OpenRGB is off";
  EXPECT_FALSE(fresh->openrgb_transport->_connected());
  EXPECT_EQ(fresh->last_hid_scan_info()->to_json(),
            (Json{{"enumerated", 0}, {"filtered", 0}, {"matched", Json::array()}}));

  // Set before the second manager is built and opposite to its openrgb_swap_rb option. A false
  // result can then only have come from the option.
  test::ScopedEnv env;
  env.set("QUORVALE_SWAP_RB", "1");
  // Ids may arrive as text: "0x1a86" is read as hex and " 8455 " as decimal with blanks around it,
  // which is 0x2107. The unreadable usage page falls back to 0xFF00. A timeout of 5 is raised to
  // 20 and a limit of 0 to 1.
  const auto configured = rig.make({.vid = "0x1a86",
                                    .pid = " 8455 ",
                                    .usage_page = "bad",
                                    .identify_timeout_ms = 5,
                                    .auto_identify_limit = 0,
                                    .openrgb_enabled = false,
                                    .openrgb_host = "127.0.0.2",
                                    .openrgb_auto_start = true,
                                    .openrgb_executable_path = "/opt/openrgb",
                                    .openrgb_swap_rb = false});
  EXPECT_EQ(configured->vid, 0x1A86);
  EXPECT_EQ(configured->pid, 0x2107);
  EXPECT_EQ(configured->usage_page, 0xFF00);
  EXPECT_EQ(configured->identify_timeout_ms, 20);
  EXPECT_EQ(configured->auto_identify_limit, 1);
  const OpenRGBTransport& client = *configured->openrgb_transport;
  EXPECT_EQ(client.host(), "127.0.0.2");
  // The options above name no port, so this also shows that the rig supplies its own. Other tests
  // rely on that to reach the rig's server.
  EXPECT_EQ(client.port(), rig.port);
  EXPECT_TRUE(client.auto_start());
  EXPECT_EQ(client.executable_path(), "/opt/openrgb");
  EXPECT_FALSE(client.swap_rb()) << "given explicitly, so the environment fallback never applies";
  EXPECT_TRUE(rig.processes.starts.empty()) << "building the client starts nothing";

  // A value between the two bounds passes through unchanged, so the clamp doesn't simply pick one
  // end.
  EXPECT_EQ(rig.make({.identify_timeout_ms = 250, .openrgb_enabled = false})->identify_timeout_ms, 250);
  // A stored value far too large would hold the discovery and control locks on a silent interface.
  for (const int64_t huge : {int64_t{1001}, int64_t{3'600'000}, INT64_MAX}) {
    // INT64_MAX guards the order of clamping and narrowing: cut down to 32 bits first it would
    // become -1 and end at the lower bound instead of the upper one.
    EXPECT_EQ(rig.make({.identify_timeout_ms = huge, .openrgb_enabled = false})->identify_timeout_ms,
              IDENTIFY_TIMEOUT_MAX_MS)
        << huge;
  }
  // Built without rig.make so that the port under test isn't replaced by the rig's. 70000 is above
  // 65535, the highest TCP port, and falls back to the default.
  DeviceManager bad_port({.openrgb_enabled = false, .openrgb_port = 70000}, rig.services());
  EXPECT_EQ(bad_port.openrgb_transport->port(), 6742);
}

TEST(DeviceManagerScan, AcceptsOnlyOurInterfacesAndRecordsThem) {
  DeviceManagerRig rig;
  // Each record but one breaks a single rule: no path, wrong usage page, product without the
  // expected token, foreign manufacturer, and finally foreign ids. Only /ok passes, because its
  // manufacturer is compared without regard to case or outer blanks.
  rig.attach_plain(record_of("", "Brilvane RGB Strip", "Brilvane"));
  rig.attach_plain(record_of("/other-page", "Brilvane RGB Strip", "Brilvane", 0x0001));
  rig.attach_plain(record_of("/light", "Brilvane Light", "Brilvane"));
  rig.attach_plain(record_of("/maker", "Brilvane RGB Strip", "Someone"));
  rig.attach_plain(record_of("/ok", "Brilvane RGB Strip", " BRILVANE "));
  rig.attach_plain({bytes_of("/mouse"), 0x046D, 0xC52B, 1, "Mouse", "Acme"});
  const auto manager = rig.make();

  const auto endpoints = manager->discover_hid_endpoints();
  ASSERT_EQ(endpoints.size(), 1u);
  EXPECT_EQ(endpoints[0].path, bytes_of("/ok"));
  const auto info = manager->last_hid_scan_info();
  // The mouse has other ids and isn't counted, which leaves five of the six records. The remaining
  // checks then reduce those five to one.
  EXPECT_EQ(info->enumerated, 5) << "rows of the configured ids, the one without a path included";
  EXPECT_EQ(info->filtered, 1);
  ASSERT_EQ(info->matched.size(), 1u);
  const HidScanMatch& row = info->matched[0];
  EXPECT_EQ(row.manufacturer_string, " BRILVANE ") << "kept as enumerated";
  EXPECT_EQ(row.category, "brilvane_hid");
  EXPECT_EQ(row.confidence, 100);
  // One reason for each of the ids, the usage page, the manufacturer and the product. A full match
  // has all four.
  EXPECT_EQ(row.reasons.size(), 4u);

  const Json written = info->to_json();
  EXPECT_EQ(written["matched"][0]["usage_page"], 0xFF00);
  EXPECT_EQ(written["matched"][0]["reasons"][0], "known_vid_pid");
}

TEST(DeviceManagerScan, OrderAndCut) {
  DeviceManagerRig rig;
  for (int i = 0; i < 20; ++i) {
    // i = 0 gives 't' and i = 19 gives 'a', so enumeration order is the exact reverse of the
    // expected result.
    const char letter = static_cast<char>('t' - i);  // enumerated in descending order
    rig.attach_plain(record_of("/p" + std::to_string(i), std::string("Brilvane RGB ") + letter, "Brilvane"));
  }
  const auto manager = rig.make();
  const auto endpoints = manager->discover_hid_endpoints();
  ASSERT_EQ(endpoints.size(), 20u);
  EXPECT_EQ(endpoints.front().product_string, "Brilvane RGB a") << "sorted by descriptor";
  const auto info = manager->last_hid_scan_info();
  EXPECT_EQ(info->filtered, 20);
  // The cap of 16 applies only to the rows kept in the record. The returned endpoints and the
  // filtered count still cover all 20. Cutting before sorting would have kept t down to e, and the
  // first row would be e instead of a.
  ASSERT_EQ(info->matched.size(), 16u);
  EXPECT_EQ(info->matched.front().product_string, "Brilvane RGB a");
  EXPECT_EQ(info->matched.back().product_string, "Brilvane RGB p") << "the cut comes after the sort";

  // A blank sorts before any letter, so the untrimmed " Brilvane RGB c" comes first. The two A
  // products are equal once lower-cased, and /a stays ahead of /a2 only if the sort is stable.
  DeviceManagerRig case_rig;
  case_rig.attach_plain(record_of("/b", "Brilvane RGB b", "Brilvane"));
  case_rig.attach_plain(record_of("/a", "brilvane rgb A", "Brilvane"));
  case_rig.attach_plain(record_of("/c", " Brilvane RGB c", "Brilvane"));
  case_rig.attach_plain(record_of("/a2", "BRILVANE RGB A", "Brilvane"));
  const auto case_manager = case_rig.make();
  case_manager->discover_hid_endpoints();
  EXPECT_THAT(product_strings(case_manager->last_hid_scan_info()->matched),
              ElementsAre(" Brilvane RGB c", "brilvane rgb A", "BRILVANE RGB A", "Brilvane RGB b"))
      << "lower-cased but untrimmed; ties keep enumeration order";
}

TEST(DeviceManagerScan, ConfiguredIdsDifferingFromOurs) {
  DeviceManagerRig rig;
  rig.attach_plain({bytes_of("/x"), 0x1234, 0x5678, 0xFF00, "Brilvane RGB Clone", "Brilvane"});
  rig.attach_controller("/ours");
  // The scan filters by the configured ids, while classification compares with the built-in ones.
  // The clone is therefore returned as an endpoint, yet rated 0 with priority 99 and never offered
  // for identification.
  const auto other = rig.make({.vid = 0x1234, .pid = 0x5678, .openrgb_enabled = false});
  const auto endpoints = other->discover_hid_endpoints();
  ASSERT_EQ(endpoints.size(), 1u);
  const HidScanMatch& row = other->last_hid_scan_info()->matched.at(0);
  EXPECT_EQ(row.confidence, 0);
  EXPECT_EQ(row.priority, 99);
  EXPECT_EQ(row.reasons.at(0), "vid_pid_mismatch");
  EXPECT_TRUE(other->prioritized_identify_candidates(endpoints).empty());

  // Zero acts as a wildcard for enumeration but not for the filter that follows. Both interfaces
  // are counted and neither is returned, not even the one with the built-in ids.
  const auto everything = rig.make({.vid = 0, .pid = 0, .openrgb_enabled = false});
  EXPECT_TRUE(everything->discover_hid_endpoints().empty());
  EXPECT_EQ(everything->last_hid_scan_info()->enumerated, 2) << "ids 0 list every interface";
}

TEST(DeviceManagerScan, FailuresKeepThePreviousRecord) {
  DeviceManagerRig rig;
  rig.attach_controller("/ours");
  const auto manager = rig.make();
  manager->discover_hid_endpoints();
  const auto before = manager->last_hid_scan_info();

  // When enumeration throws, the error reaches the caller and the record is left as it was, since
  // a new one is only published after a completed scan.
  rig.bus->fail_enumeration(true);
  EXPECT_THROW(manager->discover_hid_endpoints(), std::runtime_error);
  EXPECT_EQ(manager->last_hid_scan_info(), before);

  rig.bus->fail_enumeration(false);
  // An unavailable bus is not treated as an error. The scan returns an empty list and does replace
  // the record, so the count drops to 0.
  rig.bus->set_available(false);
  EXPECT_TRUE(manager->discover_hid_endpoints().empty());
  EXPECT_EQ(manager->last_hid_scan_info()->enumerated, 0);
}

TEST(DeviceManagerScan, ReadersOnOtherThreadsSeeWholeRecords) {
  DeviceManagerRig rig;
  for (int i = 0; i < 3; ++i) rig.attach_controller("/c" + std::to_string(i));
  const auto manager = rig.make();
  std::atomic<bool> done{false};
  // Mismatches are counted in an atomic and asserted after the join, so the reader thread makes no
  // test assertions of its own.
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const auto info = manager->last_hid_scan_info();
      // Three controllers stay below the cap of 16, so filtered equals the number of rows in any
      // complete record, and in the initial empty one too. A difference would mean the reader saw
      // a record half written.
      if (static_cast<size_t>(info->filtered) != info->matched.size()) ++torn;
    }
  });
  for (int i = 0; i < 200; ++i) manager->discover_hid_endpoints();
  done = true;
  // The reader captures these locals by reference, so it has to finish before the count is read
  // and before they go out of scope.
  reader.join();
  EXPECT_EQ(torn, 0);
}

// Members are built in declaration order, and each needs the one before it: the controller is
// attached to the rig, and the manager is made from the rig. The timeout is the lowest accepted
// value, which keeps the tests with a silent controller short.
class DeviceManagerIdentify : public ::testing::Test {
 protected:
  DeviceManagerRig rig;
  std::shared_ptr<SimulatedAmbientController> controller = rig.attach_controller("/dev/hidraw-sim0");
  std::unique_ptr<DeviceManager> manager = rig.make({.identify_timeout_ms = 20, .openrgb_enabled = false});

  // ASSERT macros can't be used in a function that returns a value, so a wrong count is only
  // recorded here. With no endpoint at all, at(0) throws instead of reading past the end.
  DiscoveredEndpoint only_endpoint() {
    auto endpoints = manager->discover_hid_endpoints();
    EXPECT_EQ(endpoints.size(), 1u);
    return endpoints.at(0);
  }
};

TEST_F(DeviceManagerIdentify, AmbientReply) {
  const auto device = manager->identify_device(only_endpoint());
  ASSERT_TRUE(device);
  // The expected values come from running the simulator's default payload through the real parser.
  // The test therefore checks how the parsed reply is carried into the device, not the decoding
  // itself.
  const Json reply = _ambient_identify_from_payload(SimulatedAmbientController::default_heartbeat_payload());
  EXPECT_EQ(device->name, reply["device_name"]);
  EXPECT_EQ(device->uuid, reply["uuid"]);
  EXPECT_EQ(device->firmware_version, reply["firmware_version"]);
  EXPECT_EQ(device->protocol, PROTOCOL_AMBIENT_HID_V1);
  EXPECT_EQ(device->zones.size(), 1u);
  EXPECT_EQ(device->metadata, reply["metadata"]);
  EXPECT_EQ(manager->active_device, device);
  ASSERT_TRUE(manager->transport);
  EXPECT_EQ(manager->transport->device_path(), bytes_of("/dev/hidraw-sim0"));
  EXPECT_EQ(controller->open_handles(), 1) << "the transport stays open";
  // A single heartbeat was enough; once it is answered, no further request is sent.
  ASSERT_EQ(controller->requests().size(), 1u);
  EXPECT_EQ(controller->requests()[0].command, AMBIENT_CMD_HEARTBEAT);
}

TEST_F(DeviceManagerIdentify, LegacyReplyTakesDefaults) {
  // The reply holds none of the fields the device needs. The name then comes from the enumerated
  // product string and the uuid from the ids as lower-case hex, while the rest take empty or
  // "unknown" values.
  controller->set_legacy_identify_reply(R"({"protocol": "legacy"})");
  const auto device = manager->identify_device(only_endpoint());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name, "Brilvane RGB Strip");
  EXPECT_EQ(device->uuid, "1a86-2107");
  EXPECT_TRUE(device->zones.empty());
  EXPECT_EQ(device->firmware_version, "unknown");
  EXPECT_EQ(device->metadata, Json::object());
}

TEST_F(DeviceManagerIdentify, FailuresCloseAndKeepEarlierState) {
  const auto first = manager->identify_device(only_endpoint());
  ASSERT_TRUE(first);
  const auto first_transport = manager->transport;

  auto second = rig.attach_controller("/dev/hidraw-sim1", "Brilvane RGB Two");
  // Endpoints are sorted by descriptor and "strip" comes before "two", so the new controller is at
  // index 1. The next line guards that assumption.
  const DiscoveredEndpoint endpoint = manager->discover_hid_endpoints().at(1);
  ASSERT_EQ(endpoint.path, bytes_of("/dev/hidraw-sim1"));

  // The failures are stacked on one controller. Write and open errors come last because they
  // strike earlier in the exchange than the reply handlers still installed, so those need no
  // undoing.
  second->set_silent(true);
  EXPECT_FALSE(manager->identify_device(endpoint));
  second->set_silent(false);
  second->on_command(AMBIENT_CMD_HEARTBEAT, [&](const AmbientMessage&) { second->push_report(AMBIENT_CMD_POWER); });
  EXPECT_FALSE(manager->identify_device(endpoint)) << "a reply of another command";
  second->on_command(AMBIENT_CMD_HEARTBEAT, [&](const AmbientMessage&) { second->push_input({0x55, 0xAA}); });
  EXPECT_FALSE(manager->identify_device(endpoint)) << "garbage";
  second->fail_writes("pipe error");
  EXPECT_FALSE(manager->identify_device(endpoint));
  second->fail_open(true);
  EXPECT_FALSE(manager->identify_device(endpoint));

  EXPECT_EQ(second->open_handles(), 0) << "every failed attempt closed its transport";
  // Transport and active device are replaced only after a successful identification, so five
  // failures in a row leave the first pair in place.
  EXPECT_EQ(manager->transport, first_transport);
  EXPECT_EQ(manager->active_device, first);
}

TEST_F(DeviceManagerIdentify, ReplacedTransportClosesUnlessHeld) {
  auto second = rig.attach_controller("/dev/hidraw-sim1", "Brilvane RGB Two");
  const auto endpoints = manager->discover_hid_endpoints();
  ASSERT_TRUE(manager->identify_device(endpoints[0]));
  // Copying the shared pointer makes the route a second owner. Replacing the manager's transport
  // then drops only the manager's share, and the handle stays open and usable.
  const std::shared_ptr<HIDTransport> route = manager->transport;  // a route holds the first one
  ASSERT_TRUE(manager->identify_device(endpoints[1]));
  EXPECT_EQ(controller->open_handles(), 1) << "never disconnected by the manager while a route holds it";
  EXPECT_NO_THROW(route->send(build_identify_packet()));

  // Nobody but the manager owned the second transport, so replacing it releases the last share and
  // closes the handle.
  ASSERT_TRUE(manager->identify_device(endpoints[0]));
  EXPECT_EQ(second->open_handles(), 0) << "released and closed when nobody holds it";
}

TEST(DeviceManagerDiscovery, PlaceholderWhenNothingIsFound) {
  DeviceManagerRig rig;
  // The server is running, but the default options leave OpenRGB off. The GPU must not appear, and
  // the server must not have received anything.
  rig.serve_openrgb({"GPU"});
  const auto manager = rig.make();
  const auto devices = manager->auto_discover();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].name, "Virtual Brilvane Hub");
  EXPECT_EQ(devices[0].uuid, "virtual-0001");
  ASSERT_EQ(devices[0].zones.size(), 1u);
  EXPECT_EQ(devices[0].zones[0].name, "left_strip");
  EXPECT_EQ(devices[0].zones[0].led_count, 60);
  EXPECT_EQ(devices[0].protocol, PROTOCOL_VIRTUAL);
  EXPECT_TRUE(manager->discover_openrgb_devices().empty());
  EXPECT_TRUE(rig.server->received().empty()) << "OpenRGB off: no connection attempt";

  const auto enabled_without_server = DeviceManagerRig().make({.openrgb_enabled = true});
  // Enabling OpenRGB with no server to answer is no error either: discovery still ends with the
  // placeholder.
  EXPECT_EQ(enabled_without_server->auto_discover().at(0).uuid, "virtual-0001");
}

TEST(DeviceManagerDiscovery, HidDevicesThenOpenRGBDevices) {
  DeviceManagerRig rig;
  rig.serve_openrgb({"GPU", "Board"});
  // No HID controller is attached yet, so the two OpenRGB devices alone must be enough to suppress
  // the placeholder.
  const auto only_openrgb = rig.make({.openrgb_enabled = true});
  auto devices = only_openrgb->auto_discover();
  ASSERT_EQ(devices.size(), 2u) << "no placeholder";
  EXPECT_EQ(devices[0].name, "GPU");
  EXPECT_EQ(devices[1].name, "Board");

  auto first = rig.attach_controller("/a", "Brilvane RGB A");
  auto second = rig.attach_controller("/b", "Brilvane RGB B");
  // The second controller answers in the legacy form, so one discovery run has to handle both
  // protocols. HID devices come first in descriptor order, followed by the server's devices in its
  // own order.
  second->set_legacy_identify_reply(R"({"device_name": "Desk", "uuid": "desk-1"})");
  const auto manager = rig.make({.openrgb_enabled = true});
  devices = manager->auto_discover();
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].protocol, PROTOCOL_AMBIENT_HID_V1);
  EXPECT_EQ(devices[1].uuid, "desk-1");
  EXPECT_EQ(devices[2].name, "GPU");
  EXPECT_EQ(devices[3].name, "Board");
  ASSERT_TRUE(manager->active_device);
  // Each successful identification replaces the transport and the active device, so the last one
  // stays and the first controller's handle is closed.
  EXPECT_EQ(manager->active_device->uuid, "desk-1") << "the last identified device";
  EXPECT_EQ(first->open_handles(), 0) << "the replaced transport was released";
  EXPECT_EQ(second->open_handles(), 1);

  manager->disconnect();
  EXPECT_FALSE(manager->transport);
  EXPECT_EQ(second->open_handles(), 0);
  EXPECT_TRUE(manager->active_device) << "the device record stays";
  EXPECT_FALSE(manager->openrgb_transport->_connected());
}

TEST(DeviceManagerDiscovery, DisconnectWithNothingOpen) {
  DeviceManagerRig rig;
  rig.serve_openrgb({"GPU"});
  const auto manager = rig.make();
  // Called twice because disconnecting must be repeatable, and it must not open a connection to
  // the server just to close it.
  manager->disconnect();
  manager->disconnect();
  EXPECT_FALSE(manager->transport);
  EXPECT_TRUE(rig.server->received().empty());
}

}  // namespace
}  // namespace brilvane
