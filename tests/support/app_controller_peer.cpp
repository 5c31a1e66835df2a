/*
 * Builds controllers that run on simulated hardware, and plants routes and devices directly in a
 * controller's state without discovery. make_test_controller settles the settings file first, then
 * installs the simulated HID bus as the default backend, and constructs the controller last from
 * the collected dependencies. The returned TestController owns the fakes that the controller uses,
 * so it must outlive any use of the controller. Its destructor takes things down in the reverse
 * order.
 */
#include "support/app_controller_peer.h"

#include <cstdlib>
#include <fstream>

namespace brilvane {

// The device is copied, so later changes to the caller's object do not reach the route. Transport
// and device are two separate stores, and a route counts as present only when both are set.
void AppControllerTestPeer::set_primary_route(std::shared_ptr<HIDTransport> transport, const Device& device) {
  c_._hid_primary_transport.store(std::move(transport));
  c_._hid_primary_device.store(std::make_shared<const Device>(device));
}

void AppControllerTestPeer::set_secondary_route(std::shared_ptr<HIDTransport> transport, const Device& device) {
  c_._hid_secondary_transport.store(std::move(transport));
  c_._hid_secondary_device.store(std::make_shared<const Device>(device));
}

void AppControllerTestPeer::set_openrgb_devices(const std::vector<Device>& devices) {
  DeviceList list;
  for (const Device& device : devices) list.push_back(std::make_shared<const Device>(device));
  // A complete new list replaces the old one in a single store, so a reader still holding the old
  // list sees it unchanged.
  c_._openrgb_devices.store(std::make_shared<const DeviceList>(std::move(list)));
}

std::shared_ptr<SimulatedHidDevice> AppControllerTestPeer::route_generic_primary(testing::SimulatedRoutes& routes,
                                                                               int leds) {
  auto device = routes.generic_device("/dev/strip");
  set_primary_route(routes.open(*device), testing::make_test_device("strip", leds));
  return device;
}

namespace testing {

// The destructor body runs before the members are destroyed, so the controller is reset by hand:
// it must be gone before its HID backend and its settings folder are.
TestController::~TestController() {
  controller.reset();
  hid_backend.reset();
  // Empty when the caller chose the settings path; that folder is the caller's and stays. With the
  // error code overload a failed removal does not throw out of the destructor.
  if (!temp_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(temp_dir, ec);
  }
}

TestController make_test_controller(TestControllerSetup setup) {
  TestController result;
  if (setup.settings_path) {
    result.settings_path = *setup.settings_path;
  } else {
    std::string pattern = (std::filesystem::temp_directory_path() / "brilvane-core-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters, so it needs the string's own writable
    // buffer.
    result.temp_dir = mkdtemp(pattern.data());
    result.settings_path = result.temp_dir / "config" / "default_settings.json";
  }
  if (setup.openrgb_port) setup.settings["openrgb"]["port"] = *setup.openrgb_port;
  if (setup.write_settings) {
    std::filesystem::create_directories(result.settings_path.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the settings manager is created.
    std::ofstream(result.settings_path) << setup.settings.dump(2);
  }
  if (!setup.clock) {
    // Readings advance a little so that the pacer's final busy wait ends.
    result.fake_clock = std::make_shared<FakeClock>(100.0, 1e-6);
    setup.clock = result.fake_clock;
  }
  result.tuning = std::make_shared<RecordingProcessTuning>();
  AppControllerDeps deps;
  const std::filesystem::path bundled = result.settings_path.parent_path() / "bundled";
  deps.settings_manager = std::make_unique<SettingsManager>(
      SettingsLocations{.user_config_dir = result.settings_path.parent_path(), .bundled_config_dir = bundled},
      setup.settings_log ? std::move(setup.settings_log) : SettingsLog([](const std::string&) {}));
  result.hid_bus = std::make_shared<SimulatedHidBus>();
  result.hid_backend = std::make_unique<ScopedDefaultHidBackend>(result.hid_bus);
  result.processes = std::make_unique<FakeProcessControl>();
  OpenRGBTransportServices services;
  // A borrowed pointer: it stays valid when the result is moved, since moving a unique_ptr leaves
  // the object where it is.
  services.processes = setup.system_processes ? nullptr : result.processes.get();
  services.sdk_timeouts = setup.openrgb_timeouts.value_or(OpenRGBClientTimeouts{1.0, 0.5, 2.0});
  if (setup.openrgb_clock) services.clock = std::move(*setup.openrgb_clock);
  services.log = setup.openrgb_log ? std::move(setup.openrgb_log) : [](const std::string&) {};
  services.name_lookup = std::move(setup.openrgb_name_lookup);
  services.link_dropped = std::move(setup.openrgb_link_dropped);
  deps.openrgb_services = std::move(services);
  deps.screen_capture = std::move(setup.screen_capture);
  // Answers from a copy of the setup's map alone, so variables set on the machine running the
  // tests do not show through here.
  deps.read_env = [env = setup.env](const std::string& name) -> std::optional<std::string> {
    const auto found = env.find(name);
    return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  deps.clock = setup.clock;
  deps.process_tuning = result.tuning;
  deps.openrgb_enabled = setup.openrgb_enabled;
  deps.pawnio_enabled = setup.pawnio_enabled;
  deps.join_timeout_scale = setup.join_timeout_scale;
  result.controller = std::make_unique<AppController>(std::move(deps));
  return result;
}

Json read_json_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  // A file that cannot be opened gives a null value; malformed text gives a discarded value
  // instead of an exception.
  return in ? Json::parse(in, nullptr, false) : Json();
}

}  // namespace testing
}  // namespace brilvane
