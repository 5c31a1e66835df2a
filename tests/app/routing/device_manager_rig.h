#pragma once
// Set-up shared by the device manager tests: a simulated HID bus installed as the process default,
// an OpenRGB client on a fake clock and process table aimed at a loopback port of its own, and a
// test SDK server that a test may start on that port.
#include <memory>
#include <string>
#include <vector>

#include "app/routing/device_manager.h"
#include "support/fake_monotonic_clock.h"
#include "support/fake_process_control.h"
#include "support/openrgb_sdk_server.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"

namespace brilvane::testing {

inline int unused_loopback_port() {
  OpenRGBSdkServer probe(OpenRGBSdkServer::Config{});
  return probe.port();
}

struct DeviceManagerRig {
  std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
  ScopedDefaultHidBackend installed{bus};
  FakeMonotonicClock clock;
  FakeProcessControl processes;
  int port = unused_loopback_port();
  std::unique_ptr<OpenRGBSdkServer> server;

  OpenRGBTransportServices services() {
    OpenRGBTransportServices services;
    services.clock = clock.clock();
    services.processes = &processes;
    services.sdk_timeouts = {1.0, 0.5, 2.0};
    services.log = [](const std::string&) {};
    return services;
  }

  // A manager on this rig's port; OpenRGB disabled unless asked for.
  std::unique_ptr<DeviceManager> make(DeviceManagerOptions options = {.openrgb_enabled = false}) {
    options.openrgb_port = port;
    return std::make_unique<DeviceManager>(std::move(options), services());
  }

  // Starts the SDK server with controllers of the given names (one 4-LED zone each).
  void serve_openrgb(const std::vector<std::string>& names) {
    std::vector<OpenRGBController> controllers;
    for (const std::string& name : names) {
      controllers.push_back(make_test_controller(name, 2, {make_test_zone("Z", 4)}));
    }
    server = std::make_unique<OpenRGBSdkServer>(OpenRGBSdkServer::Config{4, std::move(controllers), port});
  }

  std::shared_ptr<SimulatedAmbientController> attach_controller(const std::string& path,
                                                                std::string product = "Brilvane RGB Strip") {
    HidEnumerationRecord record = SimulatedAmbientController::default_record(path);
    record.product_string = std::move(product);
    auto controller = std::make_shared<SimulatedAmbientController>(std::move(record));
    bus->attach(controller);
    return controller;
  }

  std::shared_ptr<SimulatedHidDevice> attach_plain(HidEnumerationRecord record) {
    auto device = std::make_shared<SimulatedHidDevice>(std::move(record));
    bus->attach(device);
    return device;
  }
};

inline std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace brilvane::testing
