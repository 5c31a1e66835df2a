#pragma once
// Set-up shared by the probe tests that drive a real controller: an AppController on the real
// clock whose primary route is a simulated ambient controller on a simulated HID bus, with the
// mock capture switched on (no screen needed), and the probe target over it.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "diag/probes/controller_state.h"
#include "diag/probes/probe_target.h"
#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/simulated_ambient_controller.h"

namespace brilvane::testing {

struct ProbeRig {
  explicit ProbeRig(Json settings = Json::object(), std::map<std::string, std::string> env = {})
      : c(make_test_controller({.settings = std::move(settings),
                                .env = with_mock_capture(std::move(env)),
                                .clock = make_steady_clock()})) {
    c.hid_bus->attach(device);
    c->discover_devices();
    // The rig owns the controller; the target only borrows it for the test's length.
    target = std::make_shared<ProbeTarget>(std::shared_ptr<AppController>(c.controller.get(), [](AppController*) {}));
  }
  ~ProbeRig() { c->stop(); }
  ProbeRig(const ProbeRig&) = delete;
  ProbeRig& operator=(const ProbeRig&) = delete;

  AppController& controller() { return *c; }
  bool routed() { return AppControllerTestPeer(*c).has_primary_route(); }

  // Starts the controller with an LED bar (a desk light) routed beside the strip, then unplugs
  // the bar and plugs it in again answering nothing: every background rescan from then on waits
  // the identify timeout for it with the port held. An empty text when that came about, else what
  // did not.
  std::string start_beside_an_led_bar_that_stopped_answering() {
    led_bar->set_legacy_identify_reply(
        R"({"device_name": "Desk light", "uuid": "desk-1", "zones": [{"name": "desk", "led_count": 24}],)"
        R"( "metadata": {"role": "desk"}})");
    c.hid_bus->attach(led_bar);
    c->discover_devices();
    AppControllerTestPeer peer(*c);
    if (!peer.has_secondary_route()) return "the LED bar was not routed";
    c->start();
    led_bar->set_silent(true);
    c.hid_bus->detach(led_bar);
    if (!test::eventually([&] { return !peer.has_secondary_route(); }, std::chrono::seconds(20)))
      return "the presence check did not drop the unplugged LED bar";
    c.hid_bus->attach(led_bar);  // back, answering nothing
    return "";
  }

  static std::map<std::string, std::string> with_mock_capture(std::map<std::string, std::string> env) {
    env.emplace("QUORVALE_DIAG_MOCK_CAPTURE", "1");
    return env;
  }

  TestController c;
  std::shared_ptr<SimulatedAmbientController> device = std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0");
  std::shared_ptr<SimulatedAmbientController> led_bar = std::make_shared<SimulatedAmbientController>("/dev/hidraw-desk");
  std::shared_ptr<ProbeTarget> target;  // declared last: gone before the controller
};

// Profiles as the window would hand them over: the strip's preset is the second row of a
// three-row table; palette solid blue; scene a rainbow.
inline DiagModeProfiles sample_profiles() {
  DiagModeProfiles profiles;
  profiles.music_presets = Json::array({{{"key", "rock"}, {"mode", "wave"}, {"params", {{"speed", 1}}}},
                                        {{"key", "edm"}, {"mode", "wave"}, {"params", {{"speed", 2}}}},
                                        {{"key", "bass"}, {"mode", "wave"}, {"params", Json::object()}}});
  profiles.music_preset = profiles.music_presets[1];
  profiles.music_source = "mic";
  profiles.music_effect_params = {{"music_intensity", 2.0}, {"music_contrast", 1.45}, {"music_decay", 0.78}};
  profiles.palette = {.mode = "solid", .params = Json::object(), .solid_color = {0, 0, 255}};
  profiles.scene = {.mode = "rainbow", .params = {{"palette", "sunset"}}, .solid_color = {255, 128, 0}};
  return profiles;
}

}  // namespace brilvane::testing
