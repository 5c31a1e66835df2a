#pragma once
// A main window built against a test controller (simulated HID bus, no OpenRGB server, settings
// in a temporary folder) with a chosen environment and build variant; every slot, timer task and
// handler the window enters, and every group profile it hands to the controller, is recorded in
// order. Run inside an offscreen application child.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/clock.h"
#include "support/app_controller_peer.h"
#include "support/closed_loopback_port.h"
#include "ui/event_loop.h"
#include "ui/support/recording_prompts.h"
#include "support/openrgb_sdk_server.h"
#include "ui/window/main_window.h"

namespace brilvane::test {

struct WindowSetup {
  // Laid over the defaults below (openrgb.auto_start false, ui.debug_console false,
  // ui.auto_power_on false).
  Json settings = Json::object();
  bool write_settings = true;
  std::map<std::string, std::string> env;  // the window's environment
  std::optional<BuildVariant> variant = DEFAULT_BUILD_VARIANT;
  bool steady_clock = false;  // a real clock, for windows whose output runs
  // Makes the window's music-preview analyser; empty: a real one.
  std::function<std::unique_ptr<AudioAnalyzer>()> preview_analyzer;
  std::optional<int> openrgb_port;  // where the OpenRGB server listens; none: a port where nothing does
  std::optional<OpenRGBClientTimeouts> openrgb_timeouts;  // none: the test controller's short ones
  NameLookup openrgb_name_lookup;                         // looks a named OpenRGB host up; none: the system's
  bool desktop_boxes = false;       // the support tools' boxes shown as the program shows them, not recorded
};

class TestWindow {
 public:
  explicit TestWindow(WindowSetup setup = {}) {
    Json settings = {{"openrgb", {{"auto_start", false}}},
                     {"ui", {{"debug_console", false}, {"auto_power_on", false}}}};
    for (const auto& [key, value] : setup.settings.items()) {
      if (value.is_object() && settings.contains(key) && settings[key].is_object())
        for (const auto& [inner, inner_value] : value.items()) settings[key][inner] = inner_value;
      else
        settings[key] = value;
    }
    testing::TestControllerSetup controller_setup;
    controller_setup.settings = settings;
    controller_setup.write_settings = setup.write_settings;
    controller_setup.openrgb_port = setup.openrgb_port.value_or(no_openrgb_server.port());
    controller_setup.openrgb_timeouts = setup.openrgb_timeouts;
    controller_setup.openrgb_name_lookup = std::move(setup.openrgb_name_lookup);
    if (setup.steady_clock) controller_setup.clock = make_steady_clock();
    made = testing::make_test_controller(std::move(controller_setup));
    settings_path = made.settings_path;
    MainWindowServices services;
    services.make_controller = [this] { return std::move(made.controller); };
    services.read_env = [env = setup.env](const std::string& name) -> std::optional<std::string> {
      const auto found = env.find(name);
      return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    services.build_variant = setup.variant;
    services.locale = [] { return std::string("en_US"); };
    services.on_entry = [this](const char* entry) { entries.emplace_back(entry); };
    services.capture_standard_streams = false;
    services.prompts = setup.desktop_boxes ? nullptr : &prompts;
    services.processes = made.processes.get();  // the process table the controller's transport reads
    services.make_preview_analyzer = std::move(setup.preview_analyzer);
    services.on_group_profile = [this](const std::string& group, const GroupProfile& profile) {
      group_profiles.emplace_back(group, profile);
    };
    window = std::make_unique<MainWindow>(std::move(services));
  }

  MainWindow& operator*() { return *window; }
  MainWindow* operator->() { return window.get(); }
  AppController& controller() { return *window->controller; }

  // The settings file as the window's saves left it, once they are all written.
  Json saved_settings() {
    window->_finish_settings_saves();
    return testing::read_json_file(settings_path);
  }

  size_t count(const std::string& entry) const { return std::count(entries.begin(), entries.end(), entry); }

  RecordingPrompts prompts;  // the support tools' boxes, recorded instead of shown
  const testing::ClosedLoopbackPort no_openrgb_server;  // the port where no OpenRGB server runs
  testing::TestController made;
  std::filesystem::path settings_path;
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, GroupProfile>> group_profiles;  // each handed to the controller, in order
  std::unique_ptr<MainWindow> window;
};

}  // namespace brilvane::test
