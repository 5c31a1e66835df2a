/*
 * Builds simulated devices, attaches them to the fixture's own bus and opens transports on them by
 * path. The device must still be attached when open() is called, since the transport looks it up
 * on that bus.
 */
#include "support/simulated_routes.h"

#include <stdexcept>
#include <vector>

namespace brilvane::testing {

SimulatedRoutes::SimulatedRoutes() = default;

std::shared_ptr<SimulatedHidDevice> SimulatedRoutes::generic_device(const std::string& path) {
  // The path's characters are stored as raw bytes, which path_text() turns back into the same
  // string for connect().
  auto device = std::make_shared<SimulatedHidDevice>(HidEnumerationRecord{
      std::vector<uint8_t>(path.begin(), path.end()), 0x1234, 0x5678, 0xFF00, "Test LED strip", "Test"});
  bus->attach(device);
  return device;
}

std::shared_ptr<SimulatedAmbientController> SimulatedRoutes::ambient_controller(const std::string& path) {
  auto controller = std::make_shared<SimulatedAmbientController>(path);
  bus->attach(controller);
  return controller;
}

std::shared_ptr<HIDTransport> SimulatedRoutes::open(const SimulatedHidDevice& device) {
  auto transport = std::make_shared<HIDTransport>(std::nullopt, std::nullopt, bus);
  // Throwing stops the test here instead of handing it an unconnected transport.
  if (!transport->connect(device.path_text())) throw std::runtime_error("simulated device did not open");
  return transport;
}

Device make_test_device(const std::string& uuid, int leds, const std::string& protocol) {
  Device device;
  device.name = uuid;
  device.uuid = uuid;
  device.protocol = protocol;
  device.zones.push_back(Zone{.name = "strip", .led_count = leds});
  return device;
}

}  // namespace brilvane::testing
