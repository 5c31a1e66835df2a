#pragma once
// Test access to AppController's internal state and steps, and a builder of controllers from a
// settings document in a temporary folder with a fake clock and a recording process tuning.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/app_controller.h"
#include "support/fake_clock.h"
#include "support/fake_process_control.h"
#include "support/recording_process_tuning.h"
#include "support/simulated_hid_bus.h"
#include "support/simulated_routes.h"

namespace brilvane {

class AppControllerTestPeer {
 public:
  explicit AppControllerTestPeer(AppController& controller) : c_(controller) {}

  // How long a server just come up may take to list its devices before it is asked rarely.
  static constexpr double NEW_SERVER_DETECTION_S = AppController::NEW_SERVER_DETECTION_S;
  // The slowest step of the search for an OpenRGB server.
  static constexpr double REDISCOVER_PAUSE_MAX_S = AppController::REDISCOVER_PAUSE_MAX_S;

  void set_primary_route(std::shared_ptr<HIDTransport> transport, const Device& device);
  void set_secondary_route(std::shared_ptr<HIDTransport> transport, const Device& device);
  // A generic LED device of `leds` LEDs on `routes`, made the primary route; returns the device.
  std::shared_ptr<SimulatedHidDevice> route_generic_primary(testing::SimulatedRoutes& routes, int leds);
  void set_secondary_expected(bool expected) { c_._secondary_hid_expected = expected; }
  bool has_primary_route() const { return c_._hid_primary_device.load() && c_._hid_primary_transport.load(); }
  bool has_secondary_route() const { return c_._hid_secondary_device.load() && c_._hid_secondary_transport.load(); }
  void set_openrgb_devices(const std::vector<Device>& devices);
  void set_install_mode(bool active) { c_._install_mode->set_active(active); }
  void set_palette_send_requested(bool requested) { c_._ambient_link._ambient_palette_send_requested = requested; }
  bool palette_send_requested() const { return c_._ambient_link._ambient_palette_send_requested; }
  AmbientLinkState& ambient_link() { return c_._ambient_link; }
  // Replaces the installation fitting (e.g. with one whose edge count cannot be read).
  void set_ambient_layout(AmbientLayoutFit layout) { c_._ambient_layout = std::move(layout); }
  // One ambient task build as the output loop makes it, without handing the task to the worker.
  AppController::AmbientTaskBuild build_ambient_task(const std::optional<ScreenFrame>& screen = std::nullopt,
                                                     const std::optional<BandSpectrum>& audio = std::nullopt) {
    return c_._build_ambient_task(c_._hid_primary_device.load(), screen, audio);
  }

  // Routes, inventory and route maintenance.
  DevicePtr primary_device() const { return c_._hid_primary_device.load(); }
  DevicePtr secondary_device() const { return c_._hid_secondary_device.load(); }
  std::shared_ptr<HIDTransport> primary_transport() const { return c_._hid_primary_transport.load(); }
  std::shared_ptr<HIDTransport> secondary_transport() const { return c_._hid_secondary_transport.load(); }
  bool secondary_expected() const { return c_._secondary_hid_expected; }
  DeviceList devices() const { return *c_._devices.load(); }
  DevicePtr active_device() const { return c_._active_device.load(); }
  DeviceList selected_openrgb_devices() const { return c_._iter_selected_openrgb_devices(); }
  // The OpenRGB selection as last set: none means every device.
  std::optional<std::set<std::string>> allowed_openrgb_uuids() const {
    const auto allowed = c_._allowed_openrgb_uuids.load();
    return allowed ? std::optional<std::set<std::string>>(*allowed) : std::nullopt;
  }
  // A send report, as a HID worker hands one in after a task's last packet.
  void report_hid_send(const std::string& role, const HIDPayloadTask& task, double gap_ms, double total_ms,
                       const std::vector<double>& packet_ms, double pause_ms) {
    c_._on_hid_worker_sent(role, task, gap_ms, total_ms, packet_ms, pause_ms);
  }
  Json hid_diag() const { return *c_._hid_diag.load(); }
  double refresh_backoff() const { return c_._hid_refresh_backoff_s; }
  void set_refresh_backoff(double seconds) { c_._hid_refresh_backoff_s = seconds; }
  AppController::IdentifiedEndpoint identify(const SimulatedHidDevice& device) {
    const HidEnumerationRecord& r = device.record();
    return c_._identify_hid_endpoint(r.path, r.vendor_id, r.product_id, r.product_string);
  }
  bool prune() { return c_._prune_missing_hid_routes(); }
  bool refresh_missing() { return c_._discover_missing_hid_routes(); }
  void refresh_inventory() { c_._refresh_device_inventory(); }
  void disconnect_primary() { c_._disconnect_primary_hid(); }
  void disconnect_secondary() { c_._disconnect_secondary_hid(); }
  void disconnect_all() { c_._disconnect_routed_transports(); }
  std::unique_lock<std::mutex> hold_discovery_lock() { return std::unique_lock<std::mutex>(c_._hid_discovery_lock); }
  // To be held on another thread (testing::LockHeldElsewhere) where the code under test tries it.
  std::mutex& discovery_lock() { return c_._hid_discovery_lock; }
  static bool is_ambient(const DevicePtr& device) { return AppController::_is_ambient_hid_device(device); }
  static bool is_desk(const DevicePtr& device) { return AppController::_is_desk_ambient_hid_device(device); }

  // One frame's dispatch, returning once the OpenRGB devices' frames have been sent.
  void dispatch(bool install_mode = false) { dispatch_and_send(std::nullopt, install_mode); }
  // One frame's dispatch with install mode as the output loop reads it.
  void dispatch_as_loop() { dispatch_and_send(std::nullopt, c_._install_mode->active()); }
  void replace_primary_device(const DevicePtr& routed, DevicePtr updated) {
    c_.replace_primary_device(routed, std::move(updated));
  }
  void dispatch_screen(const ScreenFrame& screen) { dispatch_and_send(screen, false); }
  void dispatch_and_send(const std::optional<ScreenFrame>& screen, bool install_mode) {
    c_._openrgb_sender->start();
    c_.dispatch_frames(screen, std::nullopt, install_mode, c_._run_generation);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!c_._openrgb_sender->idle() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void maintain_routes(double now) { c_.maintain_routes(now); }
  // The OpenRGB sender's thread runs (as between a stop's first steps and its wait for it).
  void run_openrgb_sender() { c_._openrgb_sender->start(); }
  OpenRGBFrameSender& openrgb_sender() { return *c_._openrgb_sender; }
  // The blackout of the last stop is still owed to the OpenRGB devices.
  bool openrgb_blackout_owed() {
    std::lock_guard lock(c_._openrgb_blackout_lock);
    return c_._openrgb_blackout.owed;
  }
  // A blackout owed to the OpenRGB devices listed, not sent anywhere yet.
  void owe_openrgb_blackout() { c_._owe_openrgb_blackout(true); }
  // To be held on another thread (testing::LockHeldElsewhere): the look while the output is off
  // takes it first.
  std::mutex& openrgb_blackout_lock() { return c_._openrgb_blackout_lock; }
  // One step of the look while the output is off, on the calling thread.
  void look_at_openrgb_while_off() { c_._look_at_openrgb_while_off(); }
  // Cuts a look under way short, as a start or stop does, without ending the look's thread.
  void cut_the_look_short() { ++c_._openrgb_watch_generation; }
  void look_for_openrgb_server() { c_._look_for_openrgb_server(); }
  void make_openrgb_search_due() { c_._next_openrgb_search_ts = 0.0; }
  // Held as an OpenRGB discovery (a scan's) holds it; on another thread (testing::LockHeldElsewhere)
  // where the code under test tries it.
  std::mutex& openrgb_discovery_lock() { return c_._openrgb_discovery_lock; }
  // An OpenRGB discovery (a scan's, the search's) holds its lock. Not from a thread that holds it.
  bool openrgb_discovery_running() {
    std::unique_lock tried(c_._openrgb_discovery_lock, std::try_to_lock);
    return !tried.owns_lock();
  }
  // One of stop()'s OpenRGB blackouts, over a link that exists.
  void send_openrgb_blackout() { c_._send_openrgb_blackout_once(/*wait_for_link=*/false); }
  double openrgb_undelivered_for_s() const { return c_._openrgb_sender->undelivered_for_s(); }
  bool needs_screen() const { return c_._needs_screen_capture(); }
  bool needs_audio() const { return c_.needs_audio(); }
  std::pair<int, int> split(int total) const { return c_._split_primary_leds(total); }
  std::string ui_mode() const { return c_._ambient_ui_mode("monitor_strip"); }
  void trace(std::string_view tag, const TraceFields& fields) { c_._trace(tag, fields); }

  std::unique_lock<std::recursive_timed_mutex> hold_control_lock() {
    return std::unique_lock<std::recursive_timed_mutex>(c_._hid_control_lock);
  }
  std::recursive_timed_mutex& control_lock() { return c_._hid_control_lock; }
  HIDPortWorker& combined_worker() { return *c_._combined_hid_worker; }
  HIDPortWorker& desk_worker() { return *c_._desk_hid_worker; }
  bool high_res_timer_on() const { return c_._high_res_timer_on; }
  bool button_monitor_alive() const { return c_._ambient_button_monitor->thread_alive(); }
  bool game_fps_opt() const { return c_._game_fps_opt; }
  bool openrgb_enabled() const { return c_._openrgb_enabled; }

 private:
  AppController& c_;
};

namespace testing {

struct TestControllerSetup {
  Json settings = Json::object();
  bool write_settings = true;                  // false: no settings file at all
  std::map<std::string, std::string> env;      // the environment the controller sees
  std::shared_ptr<Clock> clock;                // none: a FakeClock
  bool openrgb_enabled = true;
  bool pawnio_enabled = true;
  std::optional<std::filesystem::path> settings_path;  // none: a file in a fresh temporary folder
  std::optional<int> openrgb_port;                     // written into the settings' openrgb section
  std::optional<OpenRGBClientTimeouts> openrgb_timeouts;  // none: short ones (connect 1 s, request 2 s)
  std::optional<MonotonicClock> openrgb_clock;            // the OpenRGB transport's; none: the steady clock
  std::function<void(const std::string&)> openrgb_log;   // the OpenRGB report lines; none: dropped
  NameLookup openrgb_name_lookup;                        // none: the system's resolver
  bool system_processes = false;  // the system's own process facility: OpenRGB servers are real processes
  std::function<void()> openrgb_link_dropped;            // the transport's, once a dropped link is not silent
  std::optional<ScreenCapturePlatform> screen_capture;  // none: this platform's capture layers
  SettingsLog settings_log;                             // the store's lines; none: dropped
  double join_timeout_scale = 0.05;  // of the controller's thread-join limits and OpenRGB patience at stop
};

struct TestController {
  TestController() = default;
  TestController(TestController&&) = default;
  TestController& operator=(TestController&&) = default;
  ~TestController();

  AppController& operator*() { return *controller; }
  AppController* operator->() { return controller.get(); }

  std::shared_ptr<FakeClock> fake_clock;
  // The HID bus every HIDTransport the controller builds itself finds (discovery); installed as
  // the process default while the controller lives.
  std::shared_ptr<SimulatedHidBus> hid_bus;
  std::unique_ptr<ScopedDefaultHidBackend> hid_backend;
  std::unique_ptr<FakeProcessControl> processes;  // no OpenRGB server is ever started (unless system_processes)
  std::shared_ptr<RecordingProcessTuning> tuning;
  std::filesystem::path settings_path;
  std::filesystem::path temp_dir;
  std::unique_ptr<AppController> controller;  // declared last: destroyed first
};

TestController make_test_controller(TestControllerSetup setup = {});
Json read_json_file(const std::filesystem::path& path);

}  // namespace testing
}  // namespace brilvane
