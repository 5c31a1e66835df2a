// The ambient controller's command side as the controller wires it: button reports reach the
// window, layout writes land in the controller and in every copy of the routed device,
// configuration never reaches another kind of device, and install mode takes the strip over.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/heap_mutex.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_device;
using testing::SimulatedRoutes;

// A controller that found `ambient` on its bus by discovery (31 x 17 LEDs on 3 edges, position 8).
struct DiscoveredController {
  // The simulated controller must be on the bus before discovery runs. Its member initialiser has
  // already run by then, because the constructor body starts after all members exist.
  DiscoveredController() : c(make_test_controller()), peer(*c) {
    c.hid_bus->attach(ambient);
    c->discover_devices();
  }

  testing::TestController c;
  AppControllerTestPeer peer;
  std::shared_ptr<SimulatedAmbientController> ambient = std::make_shared<SimulatedAmbientController>("/dev/amb");
};

TEST(AppControllerCommand, ButtonOnTheRoutedControllerReachesTheWindow) {
  // The mutex and the list are declared before the rig, so they outlive the controller whose
  // monitor calls the handler that uses them.
  test::HeapMutex<> events_mutex;
  std::vector<ButtonEvent> events;
  DiscoveredController rig;
  ASSERT_TRUE(rig.peer.has_primary_route());
  // The handler runs outside the test's thread, so it and the test share the list under the lock.
  rig.c->on_button_event = [&](const ButtonEvent& event) {
    std::lock_guard lock(events_mutex);
    events.push_back(event);
  };
  rig.ambient->push_button_report(2, 1);
  const bool delivered = test::eventually([&] {
    std::lock_guard lock(events_mutex);
    return !events.empty();
  });
  ASSERT_TRUE(delivered) << "the monitor started with the controller reads the primary route";
  // The monitor is still running after the wait, so reading the list needs the lock again.
  std::lock_guard lock(events_mutex);
  EXPECT_EQ(events[0].button, 2);
  EXPECT_EQ(events[0].state, 1);
  EXPECT_EQ(events[0].source, "ambient_hid");
}

TEST(AppControllerCommand, LayoutWriteUpdatesTheRoutedDeviceEverywhere) {
  DiscoveredController rig;
  ASSERT_TRUE(rig.peer.has_primary_route());
  const DevicePtr before = rig.peer.primary_device();
  EXPECT_EQ(rig.c->get_ambient_controller_info()["edge_count"], 3);

  // The discovered layout is 31 x 17 on 3 edges at position 8, so the edge count is the one value
  // here that differs.
  const Json info = rig.c->write_install_layout({.horizontal_leds = 31,
                                                 .vertical_leds = 17,
                                                 .edge_count = 4,
                                                 .install_position = 8,
                                                 .write_layout_counts = true});
  EXPECT_EQ(info["edge_count"], 4);
  EXPECT_EQ(rig.ambient->config_value(AMBIENT_CMD_CFG_EDGE_COUNT), 4);
  EXPECT_FALSE(rig.ambient->config_value(AMBIENT_CMD_CFG_H_COUNT).has_value()) << "unchanged values are not written";

  const DevicePtr after = rig.peer.primary_device();
  // Devices are shared as const objects, so a change means a new object. Route, device manager and
  // inventory must then all hold that same pointer, or one of them would go on using three edges.
  ASSERT_NE(after, before);
  EXPECT_EQ(after->metadata["edge_count"], 4);
  EXPECT_EQ(rig.c->device_manager->active_device, after);
  EXPECT_EQ(rig.peer.devices().front(), after) << "the inventory lists the updated device";

  // The next palette frame fills the bottom edge that the installation now has.
  rig.c->set_group_profile("monitor_strip", {.mode = "solid",
                                             .mode_params = Json{{"transport_ui_mode", "palette"}},
                                             .solid_color = std::vector<double>{0, 255, 0}});
  const auto build = rig.peer.build_ambient_task();
  ASSERT_NE(build.task, nullptr);
  const auto second = _parse_ambient_packet(build.task->packets.at(1));
  // Pixel 37 is the last one. The second packet starts at pixel 19, so it is number 18 there, and
  // its green byte is at 18 * 3 + 1 = 55. On three edges the palette would leave it black.
  EXPECT_EQ(second->payload.at((37 - 19) * 3 + 1), 255) << "pixel 37 is lit on four edges";
}

TEST(AppControllerCommand, LayoutWriteRunsOnAWorkerWhileTheGuiThreadCarriesOn) {
  DiscoveredController rig;
  ASSERT_TRUE(rig.peer.has_primary_route());
  // Install mode is on before the write starts, so the write has to set it aside and bring it
  // back.
  rig.c->enter_install_mode();
  std::atomic<bool> done{false};
  Json info;
  std::thread writer([&] {
    info = rig.c->write_install_layout({.horizontal_leds = 40,
                                        .vertical_leds = 20,
                                        .edge_count = 4,
                                        .install_position = 2,
                                        .write_layout_counts = true});
    // Set last, so the loop below keeps going until the write has returned. info itself is read
    // after join(), when the writer can no longer touch it.
    done = true;
  });
  // What the install dialog does on the GUI thread meanwhile: animate, send test frames, read.
  while (!done) {
    rig.c->install_mode_phase();
    // The result is not checked here, because a frame may be refused while the write is under way.
    // The check after the join is the one that counts.
    rig.c->send_install_test_frame_once();
    EXPECT_TRUE(rig.c->get_ambient_controller_info()["connected"].get<bool>());
  }
  writer.join();
  EXPECT_EQ(info["horizontal_leds"], 40);
  EXPECT_EQ(info["install_position"], 2);
  EXPECT_EQ(rig.ambient->config_value(AMBIENT_CMD_CFG_V_COUNT), 20);
  EXPECT_TRUE(rig.c->send_install_test_frame_once()) << "install mode resumed after the write";
  rig.c->exit_install_mode();
}

TEST(AppControllerCommand, DeviceIsReplacedOnlyWhileItIsStillRouted) {
  DiscoveredController rig;
  const DevicePtr routed = rig.peer.primary_device();
  ASSERT_NE(routed, nullptr);
  // An equal copy at another address. The replacement compares pointers and not contents, so a
  // result that arrives for a device no longer routed cannot overwrite the current one.
  const auto stale = std::make_shared<const Device>(*routed);
  rig.peer.replace_primary_device(stale, std::make_shared<const Device>(*routed));
  EXPECT_EQ(rig.peer.primary_device(), routed);
  EXPECT_EQ(rig.peer.devices().front(), routed);
}

TEST(AppControllerCommand, ConfigurationNeverReachesAGenericPrimaryDevice) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto strip = peer.route_generic_primary(routes, 10);
  try {
    c->write_install_layout({.horizontal_leds = 20,
                             .vertical_leds = 10,
                             .edge_count = 4,
                             .install_position = 0,
                             .write_layout_counts = true});
    // Reached only if the write returns. It records the failure and lets the checks below still
    // run.
    ADD_FAILURE() << "a layout write to a generic device succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ambient HID not connected");
  }
  EXPECT_THROW(c->enter_install_mode(), std::runtime_error);
  // Checked after both the layout write and the attempt to enter install mode, so it covers the
  // two of them.
  EXPECT_TRUE(strip->written().empty()) << "not one report reached the device";
  EXPECT_EQ(c->get_ambient_controller_info(), (Json{{"connected", false}}));
}

TEST(AppControllerCommand, InstallModeTakesTheStripOverAndGivesItBack) {
  auto c = make_test_controller();
  AppControllerTestPeer peer(*c);
  SimulatedRoutes routes;
  auto ambient = routes.ambient_controller("/dev/amb");
  Device device = make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1);
  device.metadata = Json{{"edge_count", 4}};
  peer.set_primary_route(routes.open(*ambient), device);

  c->enter_install_mode();
  EXPECT_EQ(ambient->power(), true);
  // The middle byte is 1 here, whereas an ordinary screen frame sends 0, 0, 1.
  EXPECT_EQ(ambient->mode(), (std::array<uint8_t, 3>{0, 1, 1}));
  peer.dispatch_as_loop();
  ASSERT_NE(peer.combined_worker().latest_task(), nullptr);
  EXPECT_EQ(peer.combined_worker().latest_task()->label, "ambient:install");
  // Entering wrote both reports itself and stored that it had, so the loop's frame finds nothing
  // left to queue.
  EXPECT_TRUE(peer.combined_worker().queued_tasks().empty()) << "power and mode were written directly";
  // A channel switch would queue reports that take the strip away from the test pattern, so the
  // request has to come to nothing while install mode is on.
  c->request_pc_data_channel_switch("ui_mousebuttonpress");
  EXPECT_TRUE(peer.combined_worker().queued_tasks().empty()) << "no channel switch under the test pattern";
  EXPECT_TRUE(c->send_install_test_frame_once());

  c->exit_install_mode();
  // Leaving sends nothing itself but forgets the power state and the mode signature, so this next
  // frame queues both reports before the screen colours repeat.
  peer.dispatch_as_loop();
  std::vector<std::string> labels;
  for (const auto& task : peer.combined_worker().queued_tasks()) labels.push_back(task->label);
  EXPECT_EQ(labels, (std::vector<std::string>{"ambient_power_on", "ambient_mode"})) << "the user's mode from scratch";
  EXPECT_EQ(peer.combined_worker().latest_task()->label, "ambient:screen");
}

}  // namespace
}  // namespace brilvane
