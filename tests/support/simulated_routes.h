#pragma once
// HID routes for controller tests: simulated devices on a private simulated bus, each reached
// through a real HIDTransport that is already open, so a test can hand the controller a route
// directly and read back every report the device received.
#include <memory>
#include <string>

#include "models/device.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"
#include "transport/hid_transport.h"

namespace brilvane::testing {

class SimulatedRoutes {
 public:
  SimulatedRoutes();

  // A generic LED device (not one of our ambient controllers) at `path`, attached to the bus.
  std::shared_ptr<SimulatedHidDevice> generic_device(const std::string& path);
  // An ambient controller at `path`, attached to the bus.
  std::shared_ptr<SimulatedAmbientController> ambient_controller(const std::string& path);
  // A transport opened on the device's path; fails the test's expectations when it does not open.
  std::shared_ptr<HIDTransport> open(const SimulatedHidDevice& device);

  const std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
};

// A device with one zone of `leds` LEDs.
Device make_test_device(const std::string& uuid, int leds, const std::string& protocol = PROTOCOL_LEGACY);

}  // namespace brilvane::testing
