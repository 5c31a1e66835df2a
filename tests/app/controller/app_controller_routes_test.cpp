// Device inventory and HID routes against simulated controllers on the simulated HID bus: a main
// ambient controller (heartbeat reply), a desk light (JSON reply naming its desk role), a device
// of another maker (never trusted) and a controller that stays silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/heap_mutex.h"
#include "support/lock_held_elsewhere.h"
#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_wire.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_device;
using testing::OpenRGBSdkServer;
using testing::TestController;

// The uuid the default heartbeat reply gives the main controller.
constexpr const char* MAIN_UUID = "ambient-00-123";

// The role is written with blanks and a capital so that each test routing this light also depends
// on the role being trimmed and compared without regard to case. The reply names no protocol, and
// the device is then recorded as "legacy".
constexpr const char* DESK_REPLY =
    R"({"device_name": "Desk light", "uuid": "desk-1", "firmware_version": "2.0",
        "zones": [{"name": "desk", "led_count": 24}], "metadata": {"role": " Desk "}})";

// A controller whose identify reply names no desk role and uses no heartbeat.
std::string plain_reply(const std::string& uuid) {
  // The uuid is pasted into the JSON text as it stands, so it must not hold quotes or backslashes.
  // With neither metadata nor protocol in the reply, the device fails both the desk test and the
  // ambient test.
  return R"({"device_name": "Plain", "uuid": ")" + uuid + R"(", "zones": [{"led_count": 10}]})";
}

// Fixture for one test: a controller on its own simulated bus, the peer that reaches its
// internals, and the trace lines it writes. The helpers attach devices but start no scan, so a
// test can still script a device after attaching it. Member order matters in both directions,
// because construction runs down the list and destruction runs up it.
struct RoutesRig {
  // What the controller's threads trace into: declared before the controller, it outlives it.
  test::HeapMutex<> lines_mutex;
  // Guarded by lines_mutex, since lines can arrive from the controller's threads. Tests read it
  // through trace_lines(), which returns copies.
  std::vector<std::string> lines;

  // OpenRGB is off, so the device lists hold just HID devices or the placeholder. A test that
  // needs OpenRGB builds its controller directly instead of using this rig.
  explicit RoutesRig(Json settings = Json::object(), std::shared_ptr<Clock> clock = nullptr)
      : c(make_test_controller({.settings = with_short_identify(std::move(settings)),
                                .clock = std::move(clock),
                                .openrgb_enabled = false})),
        peer(*c) {
    // The callback keeps a pointer to this rig, so the rig must stay at one address for as long as
    // the controller can trace.
    c->on_trace = [this](const std::string& line) {
      std::lock_guard lock(lines_mutex);
      lines.push_back(line);
    };
  }

  // Fills in the short identify timeout without overriding what a test has set. For example
  // {"hid": {"auto_identify_limit": 12}} keeps its limit and gains identify_timeout_ms 20, while a
  // test that brings its own timeout keeps that one. Without the short wait every silent
  // controller would hold its test up for longer.
  static Json with_short_identify(Json settings) {
    if (!settings.contains("hid")) settings["hid"] = Json::object();
    if (!settings["hid"].contains("identify_timeout_ms")) settings["hid"]["identify_timeout_ms"] = 20;
    return settings;
  }

  // Controllers made here all answer with the same default heartbeat, hence the same uuid. A test
  // with two of them has to tell them apart by path or by handle count, not by uuid.
  std::shared_ptr<SimulatedAmbientController> main_controller(const std::string& path) {
    auto device = std::make_shared<SimulatedAmbientController>(path);
    c.hid_bus->attach(device);
    return device;
  }
  std::shared_ptr<SimulatedAmbientController> desk_light(const std::string& path) {
    auto device = std::make_shared<SimulatedAmbientController>(path);
    // Set before attaching, so the bus never lists this device while it would still answer as a
    // main controller.
    device->set_legacy_identify_reply(DESK_REPLY);
    c.hid_bus->attach(device);
    return device;
  }
  std::shared_ptr<SimulatedAmbientController> silent(const std::string& path) {
    auto device = main_controller(path);
    // Silencing after the attach is fine here because no scan is running yet. A test with running
    // controller threads would have to silence the device first.
    device->set_silent(true);
    return device;
  }
  std::shared_ptr<SimulatedHidDevice> untrusted(const std::string& path) {
    // The ids and the product string are the ones the ambient controllers fall back to (1a86-2107,
    // "Brilvane RGB Strip"), and the maker string is different. A filter that looked at ids or
    // product name alone would let this device through and break the tests that count its opens.
    auto device = std::make_shared<SimulatedHidDevice>(HidEnumerationRecord{
        std::vector<uint8_t>(path.begin(), path.end()), 0x1A86, 0x2107, 0xFF00, "Brilvane RGB Strip", "Other"});
    c.hid_bus->attach(device);
    return device;
  }

  // Returns the matching lines in the order they were written. The closing bracket is part of the
  // match, so asking for "hid_refresh" does not also return the "hid_refresh_begin" lines; the
  // tests that count refreshes rely on that.
  std::vector<std::string> trace_lines(const std::string& tag) {
    std::lock_guard lock(lines_mutex);
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.starts_with("[trace:" + tag + "]")) found.push_back(line);
    }
    return found;
  }

  // Keeps the list order, because the tests check order as well as content: the primary device
  // first, then the desk light. The entries must not be null.
  std::vector<std::string> uuids(const DeviceList& devices) const {
    std::vector<std::string> result;
    for (const DevicePtr& device : devices) result.push_back(device->uuid);
    return result;
  }

  // Declared before the peer, which is built from *c and refers to it. On the way out the peer
  // goes first, then the controller, and the trace storage last.
  TestController c;
  AppControllerTestPeer peer;
};

// The part of a trace line after its time stamp.
std::string fields_of(const std::string& line) {
  // Cuts at the first "ms ", with the blank. A later field such as "ms=12" has no blank after "ms"
  // and cannot be taken for the stamp. A line without a stamp gives an empty string, so the
  // comparison in the test fails instead of substr throwing.
  const size_t ms = line.find("ms ");
  return ms == std::string::npos ? "" : line.substr(ms + 3);
}

// --- device tests ---------------------------------------------------------------------------

TEST(AppControllerDeviceTests, AmbientAndDeskRoles) {
  // Replaces the metadata as a whole, so a case sees exactly the keys it lists and nothing left
  // over from the helper's defaults.
  const auto with = [](std::string protocol, Json metadata) {
    Device device = make_test_device("d", 1, protocol);
    device.metadata = std::move(metadata);
    return std::make_shared<const Device>(device);
  };
  EXPECT_FALSE(AppControllerTestPeer::is_ambient(nullptr));
  EXPECT_TRUE(AppControllerTestPeer::is_ambient(with("ambient_hid_v1", Json::object())));
  // The ambient protocol is compared exactly: another case or a leading blank is enough to fail.
  // The desk test below is lenient about both, so the two must not share one comparison.
  for (const char* protocol : {"legacy", "virtual", "AMBIENT_HID_V1", " ambient_hid_v1"}) {
    EXPECT_FALSE(AppControllerTestPeer::is_ambient(with(protocol, Json::object()))) << protocol;
  }

  struct Case {
    Json metadata;
    bool desk;
  };
  // Any of the four keys role, group, output_route and device_type can mark a desk device. A null
  // role does not end the search, as device_type still decides in that case, and a number in place
  // of text counts as no match instead of raising an error.
  const std::vector<Case> cases = {
      {{{"role", "  Desk "}}, true},
      {{{"group", "desktop_ambient"}}, true},
      {{{"output_route", "SECONDARY"}}, true},
      {{{"role", "primary"}}, false},
      {{{"role", nullptr}, {"device_type", "desk"}}, true},
      {{{"role", 7}}, false},
      {Json::object(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppControllerTestPeer::is_desk(with("legacy", c.metadata)), c.desk) << c.metadata.dump();
  }
  EXPECT_FALSE(AppControllerTestPeer::is_desk(nullptr));
}

TEST(AppControllerRoutes, NewControllerHasNoRouteAndAnEmptyRecord) {
  RoutesRig rig;
  EXPECT_FALSE(rig.peer.has_primary_route());
  EXPECT_FALSE(rig.peer.has_secondary_route());
  EXPECT_TRUE(rig.peer.devices().empty());
  EXPECT_FALSE(rig.peer.secondary_expected());
  const Json status = rig.c->get_transport_status();
  // Compared as text, so the order of the keys is checked along with the values. The microphone
  // flag starts as null, which means not read yet and is different from false.
  EXPECT_EQ(status.dump(),
            R"({"enumerated":0,"filtered":0,"identified":0,"failed":0,"identify_candidates":[],)"
            R"("last_identify_error":"","last_identify_path":"","last_identify_tx_hex":"","last_identify_rx_hex":"",)"
            R"("last_identify_protocol":"","last_mic_status_error":"","controller_has_microphone":null,)"
            R"("hid_connected":false,"hid_primary_connected":false,"hid_secondary_connected":false,)"
            R"("openrgb_connected":false,"openrgb_waiting":false})");
}

// --- full discovery -------------------------------------------------------------------------

TEST(AppControllerDiscovery, NothingAttachedGivesThePlaceholder) {
  RoutesRig rig;
  // Set beforehand so that the check further down proves the scan cleared it; on a new controller
  // it is false anyway.
  rig.peer.set_secondary_expected(true);
  const DeviceList devices = rig.c->discover_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->uuid, "virtual-0001");
  EXPECT_EQ(devices[0]->name, "Virtual Brilvane Hub");
  EXPECT_EQ(devices[0]->total_leds(), 60);
  // Compares the pointers: the selected device is the very object in the returned list, not an
  // equal copy.
  EXPECT_EQ(rig.peer.active_device(), devices[0]);
  const Json diag = rig.peer.hid_diag();
  EXPECT_EQ(diag["identified"], 0);
  EXPECT_EQ(diag["failed"], 0);
  EXPECT_FALSE(rig.peer.secondary_expected()) << "a discovery that finds nothing expects no desk light";
  EXPECT_EQ(rig.c->device_manager->transport, nullptr);
  EXPECT_TRUE(rig.trace_lines("hid_refresh").empty()) << "the full discovery writes no trace line";
}

TEST(AppControllerDiscovery, MainControllerAndDeskLightTakeTheirRoutes) {
  RoutesRig rig;
  auto stranger = rig.untrusted("/dev/hidraw-other");
  auto main = rig.main_controller("/dev/hidraw-main");
  auto desk = rig.desk_light("/dev/hidraw-desk");
  const DeviceList devices = rig.c->discover_devices();

  EXPECT_EQ(rig.uuids(devices), (std::vector<std::string>{MAIN_UUID, "desk-1"}));
  EXPECT_EQ(rig.peer.primary_device()->protocol, PROTOCOL_AMBIENT_HID_V1);
  // has_microphone_known tells a value read from the controller apart from an assumed one. It is
  // true here because the configuration read was answered.
  EXPECT_EQ(rig.peer.primary_device()->metadata["has_microphone"], true);
  EXPECT_EQ(rig.peer.primary_device()->metadata["has_microphone_known"], true);
  EXPECT_EQ(rig.peer.secondary_device()->name, "Desk light");
  EXPECT_TRUE(rig.peer.secondary_expected());
  // The device manager holds the same transport and device objects as the primary route. Code that
  // changes the route has to change both, or the manager would go on using a closed transport.
  EXPECT_EQ(rig.c->device_manager->transport, rig.peer.primary_transport());
  EXPECT_EQ(rig.c->device_manager->active_device, rig.peer.primary_device());
  EXPECT_EQ(stranger->opens(), 0) << "a device of another maker never gets our reports";

  const Json status = rig.c->get_transport_status();
  EXPECT_EQ(status["identified"], 2);
  EXPECT_EQ(status["failed"], 0);
  // "filtered" counts the devices that pass the trust filter, not those removed by it: three are
  // attached, the stranger drops out, and two remain as candidates.
  EXPECT_EQ(status["enumerated"], 3);
  EXPECT_EQ(status["filtered"], 2);
  EXPECT_EQ(status["identify_candidates"].size(), 2u);
  EXPECT_EQ(status["identify_candidates"][0]["confidence"], 100);
  EXPECT_EQ(status["controller_has_microphone"], true) << "the main controller's read; the desk light gets none";
  // The last_identify fields describe the latest attempt. The desk light was asked after the main
  // controller, so its protocol stands here although it does not hold the primary route.
  EXPECT_EQ(status["last_identify_protocol"], "legacy");
  EXPECT_TRUE(status["hid_connected"]);
  EXPECT_TRUE(status["hid_primary_connected"]);
  EXPECT_TRUE(status["hid_secondary_connected"]);
  EXPECT_FALSE(status["openrgb_connected"]);
}

// The role decides the route, not the order of the answers. The desk light comes first both by
// path and by attach order, so it is the first to be identified.
TEST(AppControllerDiscovery, DeskLightAnsweringFirstLeavesThePrimaryRouteToTheMainController) {
  RoutesRig rig;
  auto desk = rig.desk_light("/dev/hidraw-a");
  auto main = rig.main_controller("/dev/hidraw-b");
  rig.c->discover_devices();
  EXPECT_EQ(rig.peer.primary_device()->uuid, MAIN_UUID);
  EXPECT_EQ(rig.peer.secondary_device()->uuid, "desk-1");
  // Compared by path to show that the route holds the main controller's own transport, and not
  // just its device record beside the desk light's transport.
  EXPECT_EQ(rig.peer.primary_transport()->device_path(), main->record().path);
  EXPECT_EQ(main->open_handles(), 1) << "the main controller stays open";
  EXPECT_EQ(desk->open_handles(), 1);
  EXPECT_TRUE(rig.peer.secondary_expected());
  EXPECT_EQ(rig.uuids(rig.peer.devices()), (std::vector<std::string>{MAIN_UUID, "desk-1"}));
}

// Two controllers that both qualify for the primary route: the first keeps it, and the second is
// closed because it has no desk role. Their uuids are equal, so the path tells which one won.
TEST(AppControllerDiscovery, SecondControllerWithoutTheDeskRoleIsClosed) {
  RoutesRig rig;
  auto first = rig.main_controller("/dev/hidraw-a");
  auto second = rig.main_controller("/dev/hidraw-b");
  rig.peer.set_secondary_expected(true);
  rig.c->discover_devices();
  EXPECT_EQ(rig.peer.primary_transport()->device_path(), first->record().path);
  EXPECT_FALSE(rig.peer.has_secondary_route());
  EXPECT_EQ(second->open_handles(), 0);
  // What a scan does to this flag depends on what it found. Nothing found clears it, two
  // controllers without a desk light clear it, and a single controller leaves it as it was, which
  // PlugAndUnplugBetweenScans relies on.
  EXPECT_FALSE(rig.peer.secondary_expected());
  // Counts the successful identifications, including the controller that was closed again for want
  // of a route.
  EXPECT_EQ(rig.peer.hid_diag()["identified"], 2);
}

// Traced in path order: a times out (failed 1), b answers (identified 1), c answers (identified
// 2), and the scan stops before d. All four are still listed as candidates, because the
// classification happens before any of them is opened.
TEST(AppControllerDiscovery, CountsAndTheStopAtTwoSuccesses) {
  RoutesRig rig;
  auto silent = rig.silent("/dev/hidraw-a");
  auto second = rig.main_controller("/dev/hidraw-b");
  auto third = rig.desk_light("/dev/hidraw-c");
  auto fourth = rig.main_controller("/dev/hidraw-d");
  rig.c->discover_devices();
  const Json diag = rig.peer.hid_diag();
  EXPECT_EQ(diag["failed"], 1);
  EXPECT_EQ(diag["identified"], 2);
  EXPECT_EQ(diag["identify_candidates"].size(), 4u);
  EXPECT_EQ(fourth->opens(), 0) << "the candidate after the second success is never opened";
  EXPECT_EQ(silent->open_handles(), 0) << "a silent controller is closed again";
  EXPECT_EQ(rig.peer.secondary_device()->uuid, "desk-1");
}

TEST(AppControllerDiscovery, TwelveCandidatesKeepEightClassifications) {
  // The limit equals the number of controllers attached, so it cannot be what shortens the
  // candidate list. The eight entries below come from a separate cap on the list alone.
  RoutesRig rig(Json{{"hid", {{"auto_identify_limit", 12}}}});
  std::vector<std::shared_ptr<SimulatedAmbientController>> controllers;
  // Numbering from 10 gives paths ending in 10 to 21, all with two digits, so sorting them as text
  // and as numbers gives the same order.
  for (int i = 0; i < 12; ++i) controllers.push_back(rig.silent("/dev/hidraw-" + std::to_string(10 + i)));
  rig.c->discover_devices();
  const Json diag = rig.peer.hid_diag();
  EXPECT_EQ(diag["identify_candidates"].size(), 8u);
  EXPECT_EQ(diag["failed"], 12) << "every candidate is tried, not only the eight listed";
  EXPECT_EQ(diag["last_identify_error"], "heartbeat_timeout");
}

// Three scans in a row: both controllers, then the main one alone, then the desk light alone. The
// selection follows the uuid from scan to scan, while the device objects are made anew each time.
TEST(AppControllerDiscovery, PlugAndUnplugBetweenScans) {
  RoutesRig rig;
  auto main = rig.main_controller("/dev/hidraw-main");
  auto desk = rig.desk_light("/dev/hidraw-desk");
  const DeviceList first = rig.c->discover_devices();
  // Held so that the later checks can compare the object itself. The uuid would be the same for
  // the old and the new object and prove nothing.
  const DevicePtr selected = rig.peer.active_device();
  ASSERT_EQ(selected->uuid, MAIN_UUID);

  rig.c.hid_bus->detach(desk);
  const DeviceList second = rig.c->discover_devices();
  EXPECT_EQ(rig.uuids(second), (std::vector<std::string>{MAIN_UUID}));
  EXPECT_EQ(rig.uuids(first), (std::vector<std::string>{MAIN_UUID, "desk-1"})) << "an earlier list never changes";
  EXPECT_TRUE(rig.peer.secondary_expected()) << "one controller found: the desk light is still expected";
  EXPECT_EQ(rig.peer.active_device(), selected) << "same uuid: the selected object stays";
  EXPECT_NE(rig.peer.primary_device(), selected) << "the controller was identified afresh";

  // The list has one entry, so 7 is clamped to 0. Selecting it moves the selection from the object
  // of the first scan to the one the second scan made, although the uuid is the same.
  rig.c->select_device(7);
  EXPECT_EQ(rig.peer.active_device(), second.back());
  rig.c.hid_bus->detach(main);
  rig.c.hid_bus->attach(desk);
  const DeviceList third = rig.c->discover_devices();
  EXPECT_EQ(rig.uuids(third), (std::vector<std::string>{"desk-1"})) << "a lone desk light takes the primary route";
  EXPECT_EQ(rig.peer.active_device(), third.front()) << "the selected uuid is gone: the first entry";
  EXPECT_TRUE(rig.peer.secondary_expected());
}

TEST(AppControllerDiscovery, SelectDeviceClampsItsIndex) {
  RoutesRig rig;
  rig.c->select_device(0);
  EXPECT_EQ(rig.peer.active_device(), nullptr) << "empty inventory: nothing changes";
  rig.main_controller("/dev/hidraw-main");
  rig.desk_light("/dev/hidraw-desk");
  const DeviceList devices = rig.c->discover_devices();
  // With two devices the valid indexes are 0 and 1: 7 is lowered to 1, -3 is raised to 0, and the
  // valid ones are taken as they are.
  for (const auto& [index, expected] : std::vector<std::pair<int, size_t>>{{7, 1}, {-3, 0}, {1, 1}, {0, 0}}) {
    rig.c->select_device(index);
    EXPECT_EQ(rig.peer.active_device(), devices[expected]) << index;
  }
}

TEST(AppControllerDiscovery, ErrorAfterAnIdentificationClosesWhatWasFound) {
  RoutesRig rig;
  auto main = rig.main_controller("/dev/hidraw-a");
  auto broken = rig.main_controller("/dev/hidraw-b");
  broken->fail_writes("unplugged");
  // The failing write alone would be recorded as an ordinary failed candidate, as
  // FailuresLeaveTheirReasonAndNothingOpen shows. It is the close failing as well that makes the
  // whole discovery throw, after the first controller was already identified and open.
  broken->fail_close("close failed");
  EXPECT_THROW(rig.c->discover_devices(), std::runtime_error);
  EXPECT_EQ(main->open_handles(), 0) << "the identified controller is closed, not left open";
  EXPECT_FALSE(rig.peer.has_primary_route());
  EXPECT_EQ(rig.peer.hid_diag()["identified"], 1);
  EXPECT_EQ(rig.peer.hid_diag()["last_identify_error"], "hid write failed: unplugged");
  EXPECT_TRUE(rig.peer.devices().empty()) << "the inventory is not refreshed";

  // Fails at an earlier point, in the listing of the bus, so the release of the locks is tried on
  // a second way out.
  rig.c.hid_bus->fail_enumeration(true);
  EXPECT_THROW(rig.c->discover_devices(), std::runtime_error);
  rig.c.hid_bus->fail_enumeration(false);
  // With writes working again both controllers answer. The list still has one entry, because
  // neither has the desk role and so just one gets a route.
  broken->fail_writes("");
  EXPECT_EQ(rig.c->discover_devices().size(), 1u) << "both locks were released on the way out";
}

TEST(AppControllerDiscovery, OpenRGBDevicesFollowTheHidRoutes) {
  std::vector<OpenRGBController> controllers = {
      testing::make_test_controller("Keyboard", 0, {testing::make_test_zone("Keys", 5)}),
      testing::make_test_controller("Mouse", 0, {testing::make_test_zone("Logo", 2)})};
  // Declared before the controller that connects to it, so the server is still there while the
  // controller is torn down.
  OpenRGBSdkServer server({.controllers = std::move(controllers)});
  auto c = make_test_controller({.settings = {{"hid", {{"identify_timeout_ms", 20}}}}, .openrgb_port = server.port()});
  AppControllerTestPeer peer(*c);
  std::vector<std::string> uuids;
  for (const DevicePtr& device : c->discover_devices()) uuids.push_back(device->uuid);
  EXPECT_EQ(uuids, (std::vector<std::string>{"openrgb-0", "openrgb-1"})) << "no placeholder beside real devices";
  EXPECT_TRUE(c->get_transport_status()["openrgb_connected"]);

  auto main = std::make_shared<SimulatedAmbientController>("/dev/hidraw-main");
  c.hid_bus->attach(main);
  uuids.clear();
  for (const DevicePtr& device : c->discover_devices()) uuids.push_back(device->uuid);
  // HID devices come first in the list. The OpenRGB devices move down by one, so an index kept
  // from the earlier scan would now mean another device.
  EXPECT_EQ(uuids, (std::vector<std::string>{MAIN_UUID, "openrgb-0", "openrgb-1"}));

  // The selection: all by default, none for an empty set, trimmed uuids, back to all.
  const auto selected = [&] {
    std::vector<std::string> result;
    for (const DevicePtr& device : peer.selected_openrgb_devices()) result.push_back(device->uuid);
    return result;
  };
  EXPECT_EQ(selected(), (std::vector<std::string>{"openrgb-0", "openrgb-1"}));
  c->set_openrgb_allowed_uuids(std::set<std::string>{});
  EXPECT_TRUE(selected().empty());
  // Three kinds of entry at once: one that matches after trimming, an empty one and one that no
  // device has. The last two select nothing and raise no error, so the result is openrgb-1 alone.
  c->set_openrgb_allowed_uuids(std::set<std::string>{" openrgb-1 ", "", "openrgb-9"});
  EXPECT_EQ(selected(), (std::vector<std::string>{"openrgb-1"}));
  // No set at all means no restriction. This has to stay distinct from the empty set above, which
  // selects nothing.
  c->set_openrgb_allowed_uuids(std::nullopt);
  EXPECT_EQ(selected().size(), 2u);

  peer.disconnect_all();
  EXPECT_TRUE(peer.selected_openrgb_devices().empty());
  const Json status = c->get_transport_status();
  EXPECT_FALSE(status["openrgb_connected"]);
  EXPECT_FALSE(status["hid_connected"]);
}

// The HID half of a discovery (a scan's first step, the power-on's, the loop's rediscovery) routes
// a controller plugged in meanwhile and leaves the OpenRGB devices listed and lit: nothing would
// list them again before the next OpenRGB search.
TEST(AppControllerDiscovery, TheHidHalfKeepsTheOpenRGBDevicesListedAndLit) {
  OpenRGBSdkServer server({.controllers = {testing::make_test_controller("Keyboard", 0, {testing::make_test_zone("Keys", 5)})}});
  auto c = make_test_controller({.settings = {{"hid", {{"identify_timeout_ms", 20}}}},
                                 .clock = make_steady_clock(),
                                 .openrgb_port = server.port()});
  c->set_group_profile("pc_peripheral", {.mode = "solid", .solid_color = std::vector<double>{0, 0, 255}});
  // Scanned before the threads start, so the keyboard is already listed when the output loop
  // begins to send frames.
  ASSERT_EQ(c->discover_devices().size(), 1u);
  c->start(/*discover_when_idle=*/false);
  // Waits until the keyboard really gets frames. Otherwise the check at the end could not tell a
  // device that went dark from one that was never lit.
  ASSERT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > 0; }));

  c.hid_bus->attach(std::make_shared<SimulatedAmbientController>("/dev/hidraw-main"));
  std::vector<std::string> uuids;
  for (const DevicePtr& device : c->discover_hid_devices()) uuids.push_back(device->uuid);
  EXPECT_EQ(uuids, (std::vector<std::string>{MAIN_UUID, "openrgb-0"}));
  // The count is taken after the discovery has returned, and more than ten further frames are
  // required. One or two that were already on their way could not pass for continued output.
  const size_t frames_then = server.count_of(OPENRGB_UPDATELEDS);
  EXPECT_TRUE(test::eventually([&] { return server.count_of(OPENRGB_UPDATELEDS) > frames_then + 10; }))
      << "the PC devices went dark after the HID discovery";
  c->stop();
}

TEST(AppControllerDiscovery, OpenRGBSwitchedOffIsNeverAsked) {
  OpenRGBSdkServer server({.controllers = {testing::make_test_controller("Keyboard", 0, {testing::make_test_zone("K", 5)})}});
  // The server is running and its port is handed over, so the switch is the one thing that keeps
  // the controller from connecting.
  auto c = make_test_controller({.openrgb_enabled = false, .openrgb_port = server.port()});
  const DeviceList devices = c->discover_devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]->uuid, "virtual-0001");
  EXPECT_TRUE(server.received().empty());
}

// --- identification -------------------------------------------------------------------------

TEST(AppControllerIdentify, FailuresLeaveTheirReasonAndNothingOpen) {
  RoutesRig rig;
  auto main = rig.main_controller("/dev/x");
  ASSERT_TRUE(rig.peer.identify(*main).first);
  const Json after_success = rig.peer.hid_diag();
  // Traced for "/dev/x": 2f is the slash, 64 65 76 spell dev, 2f is the slash again and 78 is the
  // x. Hex keeps a path with unprintable bytes readable in the status.
  EXPECT_EQ(after_success["last_identify_path"], "2f6465762f78") << "the path's bytes in hex";
  // Each byte takes two digits and a blank, so 15 characters are the first five bytes of the
  // request.
  EXPECT_EQ(after_success["last_identify_tx_hex"].get<std::string>().substr(0, 15), "55 aa 00 00 00 ");

  struct Case {
    std::string name;
    std::function<void(SimulatedAmbientController&)> setup;
    std::string error;
  };
  // Each case reaches one step further: the open, the wait for a reply, the kind of the reply, and
  // its content, with a failing write between them. The button report shows that the first report
  // to arrive is taken as the answer, and one with another command ends the attempt.
  const std::vector<Case> cases = {
      {"open fails", [](auto& d) { d.fail_open(true); }, "connect_failed"},
      {"silent", [](auto& d) { d.set_silent(true); }, "heartbeat_timeout"},
      {"button report first", [](auto& d) { d.push_button_report(1, 1); }, "unexpected identify response cmd: 0x06"},
      {"write fails", [](auto& d) { d.fail_writes("broken pipe"); }, "hid write failed: broken pipe"},
      {"zones not a list", [](auto& d) { d.set_legacy_identify_reply(R"({"zones": 3})"); },
       "identify reply zones is not a list"},
  };
  for (const Case& c : cases) {
    // A path of its own for each case, so that last_identify_path changes whenever an attempt gets
    // far enough to record it.
    auto device = rig.main_controller("/dev/fail-" + c.name);
    c.setup(*device);
    const auto [found, transport] = rig.peer.identify(*device);
    EXPECT_EQ(found, nullptr) << c.name;
    EXPECT_EQ(transport, nullptr) << c.name;
    EXPECT_EQ(device->open_handles(), 0) << c.name;
    const Json diag = rig.peer.hid_diag();
    EXPECT_EQ(diag["last_identify_error"], c.error) << c.name;
    // The path is recorded once the device is open. An attempt that cannot open it changes the
    // error text but leaves the earlier path, so the two fields can belong to different attempts.
    if (c.error == "connect_failed") {
      EXPECT_EQ(diag["last_identify_path"], after_success["last_identify_path"]) << "kept from the earlier attempt";
    } else {
      EXPECT_NE(diag["last_identify_path"], after_success["last_identify_path"]) << c.name;
    }
    if (c.error == "heartbeat_timeout") {
      EXPECT_EQ(diag["last_identify_rx_hex"], after_success["last_identify_rx_hex"]) << "no reply: rx hex kept";
    }
  }
}

// A reply with almost nothing in it is still accepted, and each missing field gets a default. Only
// the shape of the zones is strict: the failure cases above reject zones that are not a list.
TEST(AppControllerIdentify, ReplyDefaultsAndZoneCounts) {
  RoutesRig rig;
  auto device = rig.main_controller("/dev/legacy");
  // The first zone gives its count as text, which is converted to the number 12. The second is
  // empty and gets the name "zone", no LEDs and a linear layout.
  device->set_legacy_identify_reply(R"({"zones": [{"led_count": "12"}, {}]})");
  const auto [found, transport] = rig.peer.identify(*device);
  ASSERT_NE(found, nullptr);
  // Built from the vendor and product ids in lower-case hex. Two controllers of the same model
  // that send no uuid therefore end up with the same one.
  EXPECT_EQ(found->uuid, "1a86-2107");
  EXPECT_EQ(found->name, "Brilvane RGB Strip") << "named after the product string";
  EXPECT_EQ(found->firmware_version, "unknown");
  EXPECT_EQ(found->protocol, "legacy");
  ASSERT_EQ(found->zones.size(), 2u);
  EXPECT_EQ(found->zones[0].led_count, 12);
  EXPECT_EQ(found->zones[1].name, "zone");
  EXPECT_EQ(found->zones[1].led_count, 0);
  EXPECT_EQ(found->zones[1].layout_type, "linear");
  EXPECT_TRUE(found->metadata.empty()) << "no microphone read for a legacy reply";
  // One request means the identify alone: the microphone read, which would be a second request, is
  // left out for a legacy reply.
  EXPECT_EQ(device->requests().size(), 1u);
  EXPECT_EQ(device->open_handles(), 1) << "handed over open";
}

TEST(AppControllerIdentify, MicrophoneFlag) {
  RoutesRig rig;
  // The value 2 is there to show that any byte other than zero counts as a microphone, not just 1.
  for (const auto& [value, expected] : std::vector<std::pair<uint8_t, bool>>{{1, true}, {2, true}, {0, false}}) {
    auto device = rig.main_controller("/dev/mic-" + std::to_string(value));
    // Scripted before the identification, because the read is part of identify() and has already
    // happened by the time it returns.
    device->script_config_answers(AMBIENT_CMD_CFG_HAS_MIC, {{.echo = value}});
    const auto [found, transport] = rig.peer.identify(*device);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->metadata["has_microphone"], expected) << int(value);
    EXPECT_EQ(found->metadata["has_microphone_known"], true);
    EXPECT_EQ(rig.peer.hid_diag()["controller_has_microphone"], expected);
  }

  // A protocol text in other case and with blanks still gets the read, but stays no ambient device.
  auto odd = rig.main_controller("/dev/odd");
  // The decision to read the microphone trims the protocol and ignores case, while is_ambient()
  // compares it exactly. This reply passes the first and fails the second, so the two checks must
  // not be assumed to agree.
  odd->set_legacy_identify_reply(R"({"protocol": " AMBIENT_HID_V1 "})");
  const auto [found, transport] = rig.peer.identify(*odd);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->metadata["has_microphone_known"], true);
  EXPECT_FALSE(AppControllerTestPeer::is_ambient(found));
}

TEST(AppControllerIdentify, MicrophoneReadThatTimesOutKeepsTheHeartbeatValues) {
  // Every clock reading advances 10 ms, so the 250 ms wait costs a few polls of real time.
  RoutesRig rig(Json::object(), std::make_shared<testing::FakeClock>(100.0, 0.01));
  // At 10 ms for each reading, the clock passes 250 ms after about 25 readings, however little
  // real time has gone by.
  auto device = rig.main_controller("/dev/mic");
  device->set_heartbeat_payload({1, 2, 3, AMBIENT_PRODUCT_STRIP, 1, 31, 17, 3});  // too short for the flag
  device->script_config_answers(AMBIENT_CMD_CFG_HAS_MIC, {{.reply = false}});
  const auto [found, transport] = rig.peer.identify(*device);
  ASSERT_NE(found, nullptr) << "a failed microphone read never fails the identification";
  // With neither the flag in the heartbeat nor an answer to the read, a microphone is assumed, and
  // has_microphone_known says that it is an assumption. Code that needs certainty has to look at
  // both.
  EXPECT_EQ(found->metadata["has_microphone"], true);
  EXPECT_EQ(found->metadata["has_microphone_known"], false);
  Json diag = rig.peer.hid_diag();
  EXPECT_EQ(diag["last_identify_error"], "");
  // The status says null although the device's metadata says true: the status reports what was
  // read, the metadata what to work with.
  EXPECT_EQ(diag["controller_has_microphone"], nullptr);
  EXPECT_EQ(diag["last_mic_status_error"], "cmd=0x8F response timeout");

  auto next = rig.main_controller("/dev/mic-2");
  ASSERT_NE(rig.peer.identify(*next).first, nullptr);
  // The error text is that of the last failed read, not of the last read. It can stand beside a
  // good value from a later controller, as here.
  diag = rig.peer.hid_diag();
  EXPECT_EQ(diag["last_mic_status_error"], "cmd=0x8F response timeout") << "a successful read leaves it";
  EXPECT_EQ(diag["controller_has_microphone"], true);
}

// --- route maintenance ----------------------------------------------------------------------

TEST(AppControllerRouteRefresh, DiscoveryBusyAndBothRoutesPresent) {
  RoutesRig rig;
  rig.main_controller("/dev/hidraw-main");
  {
    // The lock is held until the end of this block, so both calls have to give up at once. If
    // either waited for it, the test would hang here.
    const testing::LockHeldElsewhere busy(rig.peer.discovery_lock());
    EXPECT_FALSE(rig.peer.refresh_missing());
    EXPECT_FALSE(rig.peer.prune());
  }
  const auto lines = rig.trace_lines("hid_refresh");
  ASSERT_EQ(lines.size(), 1u) << "the prune writes no line";
  EXPECT_EQ(fields_of(lines[0]), "changed=0 skipped=discovery_busy");
  EXPECT_FALSE(rig.peer.has_primary_route());

  rig.desk_light("/dev/hidraw-desk");
  rig.c->discover_devices();
  // The whole diagnostics record is kept for comparison. Together with the odd backoff value
  // below, it shows that the refresh returns before it touches anything when both routes are
  // present.
  const Json before = rig.peer.hid_diag();
  rig.peer.set_refresh_backoff(5.0);
  EXPECT_FALSE(rig.peer.refresh_missing());
  EXPECT_EQ(rig.peer.hid_diag(), before) << "both routes present: nothing written";
  EXPECT_EQ(rig.trace_lines("hid_refresh").size(), 1u);
  EXPECT_EQ(rig.peer.refresh_backoff(), 5.0);
}

TEST(AppControllerRouteRefresh, NoTrustedCandidate) {
  RoutesRig rig;
  rig.untrusted("/dev/hidraw-other");
  // Any value other than 1.0 will do: it shows that the refresh itself put the backoff back to
  // 1.0.
  rig.peer.set_refresh_backoff(3.0);
  EXPECT_FALSE(rig.peer.refresh_missing());
  const Json diag = rig.peer.hid_diag();
  EXPECT_EQ(diag["enumerated"], 1);
  EXPECT_EQ(diag["filtered"], 0);
  EXPECT_EQ(diag["identify_candidates"], Json::array());
  EXPECT_EQ(diag["failed"], 0);
  EXPECT_EQ(diag["identified"], 0);
  EXPECT_EQ(rig.peer.refresh_backoff(), 1.0);
  const auto lines = rig.trace_lines("hid_refresh");
  ASSERT_EQ(lines.size(), 1u);
  const std::string fields = fields_of(lines[0]);
  // The duration after "ms=" differs from run to run, so the line is checked by its beginning and
  // its end instead of as a whole.
  EXPECT_TRUE(fields.starts_with("changed=0 ms=")) << fields;
  EXPECT_TRUE(fields.ends_with(" primary=0 secondary=0 secondary_expected=0 failed=0 skipped=no_trusted_candidates"))
      << fields;
  EXPECT_TRUE(rig.peer.devices().empty()) << "the inventory is not refreshed";
}

TEST(AppControllerRouteRefresh, FillsMissingRoutesSkippingRoutedPaths) {
  RoutesRig rig;
  auto main = rig.main_controller("/dev/hidraw-main");
  auto desk = rig.desk_light("/dev/hidraw-desk");
  rig.c->discover_devices();

  // Desk light unplugged: the prune drops its route and keeps it expected.
  rig.c.hid_bus->detach(desk);
  // The prune needs no scan to notice the loss. It drops the route, takes the device off the list
  // and leaves secondary_expected set, which is what keeps the refresh looking for the light.
  EXPECT_TRUE(rig.peer.prune());
  EXPECT_FALSE(rig.peer.has_secondary_route());
  EXPECT_TRUE(rig.peer.secondary_expected());
  EXPECT_EQ(rig.uuids(rig.peer.devices()), (std::vector<std::string>{MAIN_UUID}));
  EXPECT_FALSE(rig.peer.prune()) << "nothing more to drop";

  // While it is away the refresh skips the routed main controller.
  main->clear_written();
  EXPECT_FALSE(rig.peer.refresh_missing());
  EXPECT_TRUE(main->written().empty()) << "a routed path is never opened again";
  EXPECT_TRUE(fields_of(rig.trace_lines("hid_refresh").back()).starts_with("changed=0 ms="));
  // The refresh identified nobody, yet the count is 1: after a refresh it includes the route that
  // is already held. When the desk light returns it becomes 2 in the same way.
  EXPECT_EQ(rig.peer.hid_diag()["identified"], 1);

  // Plugged in again: the refresh routes it on the desk route.
  rig.c.hid_bus->attach(desk);
  // Kept to compare objects: a controller identified again would have the same uuid but a new
  // device object.
  const DevicePtr primary = rig.peer.primary_device();
  EXPECT_TRUE(rig.peer.refresh_missing());
  EXPECT_EQ(rig.peer.secondary_device()->uuid, "desk-1");
  EXPECT_EQ(rig.peer.primary_device(), primary) << "the working route is untouched";
  const std::string fields = fields_of(rig.trace_lines("hid_refresh").back());
  EXPECT_TRUE(fields.starts_with("changed=1 ms=")) << fields;
  EXPECT_TRUE(fields.ends_with(" primary=1 secondary=1 secondary_expected=1 failed=0")) << fields;
  EXPECT_EQ(rig.uuids(rig.peer.devices()), (std::vector<std::string>{MAIN_UUID, "desk-1"}));
  EXPECT_EQ(rig.peer.hid_diag()["identified"], 2);
}

TEST(AppControllerRouteRefresh, PrimaryMissingWithTheDeskLightRouted) {
  RoutesRig rig;
  auto main = rig.main_controller("/dev/hidraw-main");
  auto desk = rig.desk_light("/dev/hidraw-desk");
  rig.c->discover_devices();
  rig.c.hid_bus->detach(main);
  EXPECT_TRUE(rig.peer.prune());
  EXPECT_EQ(rig.uuids(rig.peer.devices()), (std::vector<std::string>{"desk-1"}));
  Json status = rig.c->get_transport_status();
  // hid_connected is true when either route is there. Whoever needs the main controller has to ask
  // for hid_primary_connected.
  EXPECT_TRUE(status["hid_connected"]);
  EXPECT_FALSE(status["hid_primary_connected"]);
  EXPECT_TRUE(status["hid_secondary_connected"]);

  desk->clear_written();
  EXPECT_FALSE(rig.peer.refresh_missing());
  EXPECT_TRUE(desk->written().empty()) << "the desk light is skipped by its path";
  // A path skipped because it is already routed counts as neither tried nor failed.
  EXPECT_TRUE(fields_of(rig.trace_lines("hid_refresh").back()).ends_with(" failed=0"));
  EXPECT_EQ(rig.peer.secondary_device()->uuid, "desk-1") << "no promotion between routes";

  rig.c.hid_bus->attach(main);
  EXPECT_TRUE(rig.peer.refresh_missing());
  EXPECT_EQ(rig.peer.primary_device()->uuid, MAIN_UUID);
  EXPECT_EQ(rig.peer.secondary_device()->uuid, "desk-1");
}

TEST(AppControllerRouteRefresh, WhichControllerFillsWhichRoute) {
  {
    // Both missing and only a desk light attached: it takes the primary route.
    RoutesRig rig;
    rig.desk_light("/dev/hidraw-desk");
    EXPECT_TRUE(rig.peer.refresh_missing());
    EXPECT_EQ(rig.peer.primary_device()->uuid, "desk-1");
    // The light sits on the primary route, so no second controller is awaited, even though its
    // role is the desk role.
    EXPECT_FALSE(rig.peer.secondary_expected());
    EXPECT_FALSE(rig.c->get_transport_status()["hid_secondary_connected"]);
  }
  {
    // Both missing, the desk light answers first: the main controller still gets the primary route.
    RoutesRig rig;
    auto desk = rig.desk_light("/dev/hidraw-a");
    auto main = rig.main_controller("/dev/hidraw-b");
    EXPECT_TRUE(rig.peer.refresh_missing());
    EXPECT_EQ(rig.peer.primary_device()->uuid, MAIN_UUID);
    EXPECT_EQ(rig.peer.secondary_device()->uuid, "desk-1");
    EXPECT_TRUE(rig.peer.secondary_expected());
    // One handle: giving the desk light's place to the main controller did not open the latter
    // twice or leave an extra transport behind.
    EXPECT_EQ(main->open_handles(), 1);
  }
  {
    // Primary present, desk route expected: a controller without the desk role is closed again
    // and counts neither as found nor as failed.
    RoutesRig rig;
    auto main = rig.main_controller("/dev/hidraw-a");
    rig.c->discover_devices();
    // Set by hand, because the scan found a single controller and that leaves the flag at its
    // initial false.
    rig.peer.set_secondary_expected(true);
    auto other = std::make_shared<SimulatedAmbientController>("/dev/hidraw-b");
    other->set_legacy_identify_reply(plain_reply("plain-1"));
    rig.c.hid_bus->attach(other);
    EXPECT_FALSE(rig.peer.refresh_missing());
    // The role is known only after asking, so the controller has to be opened once. The open count
    // shows that it was asked, and the handle count that it was let go again.
    EXPECT_EQ(other->opens(), 1);
    EXPECT_EQ(other->open_handles(), 0);
    EXPECT_TRUE(fields_of(rig.trace_lines("hid_refresh").back()).starts_with("changed=0"));
    EXPECT_TRUE(fields_of(rig.trace_lines("hid_refresh").back()).ends_with(" failed=0"));
  }
  {
    // One candidate times out, the next is identified.
    RoutesRig rig;
    // The silent controller costs its timeout and is counted as failed, but it does not end the
    // refresh, and the next candidate still gets the route.
    rig.silent("/dev/hidraw-a");
    rig.main_controller("/dev/hidraw-b");
    EXPECT_TRUE(rig.peer.refresh_missing());
    const std::string fields = fields_of(rig.trace_lines("hid_refresh").back());
    EXPECT_TRUE(fields.starts_with("changed=1 ms=")) << fields;
    EXPECT_TRUE(fields.ends_with(" primary=1 secondary=0 secondary_expected=0 failed=1")) << fields;
    EXPECT_EQ(rig.peer.hid_diag()["failed"], 1);
    EXPECT_EQ(rig.peer.hid_diag()["identified"], 1);
    EXPECT_EQ(rig.uuids(rig.peer.devices()), (std::vector<std::string>{MAIN_UUID}));
  }
}

TEST(AppControllerRouteRefresh, LoopRefreshesUntilTheDeskLightIsBack) {
  RoutesRig rig;
  auto main = rig.main_controller("/dev/hidraw-main");
  auto desk = rig.desk_light("/dev/hidraw-desk");
  rig.c->discover_devices();
  rig.c.hid_bus->detach(desk);
  rig.peer.maintain_routes(200.0);  // prune, then the first refresh
  rig.peer.maintain_routes(200.5);
  rig.peer.maintain_routes(201.0);  // the next refresh a second later
  EXPECT_EQ(rig.trace_lines("hid_refresh_begin").size(), 2u);
  // The line already shows secondary=0, which means that the prune ran before the refresh in the
  // same step. In the other order the first refresh would still have seen both routes.
  EXPECT_EQ(fields_of(rig.trace_lines("hid_refresh_begin")[0]), "primary=1 secondary=0 secondary_expected=1");
  rig.c.hid_bus->attach(desk);
  rig.peer.maintain_routes(202.0);
  EXPECT_TRUE(rig.peer.has_secondary_route());
  rig.peer.maintain_routes(203.0);
  EXPECT_EQ(rig.trace_lines("hid_refresh_begin").size(), 3u) << "both routes present: no more refreshes";
}

// --- teardown and status --------------------------------------------------------------------

TEST(AppControllerTransportStatus, FlagsFollowTheRoutes) {
  RoutesRig rig;
  testing::SimulatedRoutes routes;
  auto strip = routes.ambient_controller("/dev/strip");
  auto lamp = routes.generic_device("/dev/lamp");
  Device desk = make_test_device("desk", 4);
  desk.metadata = {{"role", "desk"}};

  rig.peer.set_primary_route(routes.open(*strip), make_test_device("strip", 38, PROTOCOL_AMBIENT_HID_V1));
  Json status = rig.c->get_transport_status();
  EXPECT_EQ((std::vector<bool>{status["hid_connected"], status["hid_primary_connected"],
                               status["hid_secondary_connected"]}),
            (std::vector<bool>{true, true, false}));

  // A route is there, but its device has no desk role. The secondary flag needs both.
  rig.peer.set_secondary_route(routes.open(*lamp), make_test_device("lamp", 4));
  EXPECT_FALSE(rig.c->get_transport_status()["hid_secondary_connected"]) << "the desk device fails the desk test";
  rig.peer.set_secondary_route(routes.open(*lamp), desk);
  EXPECT_TRUE(rig.c->get_transport_status()["hid_secondary_connected"]);

  Json copy = rig.c->get_transport_status();
  copy["failed"] = 99;
  EXPECT_EQ(rig.c->get_transport_status()["failed"], 0) << "the caller's own copy";

  // A close that fails still clears the route and the worker's endpoint; the flag stays.
  strip->fail_close("close failed");
  rig.peer.set_secondary_expected(true);
  rig.peer.disconnect_primary();
  rig.peer.disconnect_secondary();
  // Called twice on purpose: disconnecting a route that is already gone has to do nothing.
  rig.peer.disconnect_secondary();
  EXPECT_FALSE(rig.peer.has_primary_route());
  EXPECT_FALSE(rig.peer.has_secondary_route());
  EXPECT_EQ(strip->open_handles(), 0);
  EXPECT_TRUE(rig.peer.secondary_expected());
  EXPECT_EQ(rig.c->device_manager->transport, nullptr);
  status = rig.c->get_transport_status();
  EXPECT_FALSE(status["hid_connected"]);
  rig.peer.disconnect_all();  // nothing routed: only fields are reset
}

// Runs the desk worker against a route that is taken away and set again twenty times.
// Disconnecting must wait until the worker has finished with the transport before closing it;
// otherwise a write would reach a closed handle, which the device counts.
TEST(AppControllerTransportStatus, DeskTransportClosesOnlyAfterTheWorkerLetsGo) {
  RoutesRig rig;
  testing::SimulatedRoutes routes;
  auto lamp = routes.generic_device("/dev/lamp");
  // Makes each device call last about 2 ms, so that a disconnect has a real chance of arriving in
  // the middle of a write.
  lamp->set_io_delay(std::chrono::milliseconds(2));
  Device desk = make_test_device("desk", 4);
  desk.metadata = {{"role", "desk"}};
  rig.peer.set_secondary_route(routes.open(*lamp), desk);
  rig.peer.refresh_inventory();
  // The reference stays valid through all the rounds, because the worker is the same object
  // throughout and just its endpoint changes with the route.
  HIDPortWorker& worker = rig.peer.desk_worker();
  worker.start();
  for (int round = 0; round < 20; ++round) {
    auto task = std::make_shared<HIDPayloadTask>();
    // One packet of eight equal bytes, 1 in the first round up to 20 in the last, so no round
    // sends the same packet as another.
    task->packets = {std::vector<uint8_t>(8, static_cast<uint8_t>(round + 1))};
    task->interval_s = 0.001;
    worker.submit_latest(task);
    // Gives the worker time to take the task up. The pause is close to the length of a write, so
    // the disconnect can fall during the write or shortly after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    rig.peer.disconnect_secondary();
    rig.peer.set_secondary_route(routes.open(*lamp), desk);
    rig.peer.refresh_inventory();
  }
  // The worker is stopped before the counters are read, so no late write can change them or escape
  // the check.
  worker.stop();
  EXPECT_EQ(lamp->calls_after_close(), 0) << "no write ever reached a closed handle";
  EXPECT_EQ(lamp->overlapping_calls(), 0);
}

}  // namespace
}  // namespace brilvane
