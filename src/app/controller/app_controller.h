#pragma once
// AppController: the one runtime object of Brilvane. It owns the settings store, every engine, the
// device routes, the two HID output workers, the state of the four device groups and the paced
// output loop that renders one frame per group and hands it to the devices.
//
// Threads: construction and the setters run on the GUI (or headless main) thread; start and stop
// run there too or on one worker the GUI thread hands them to in order, never two at once;
// the output loop runs on its own thread between start and stop; the HID workers and the button
// monitor have theirs. Everything the GUI thread writes while the loop reads it is an atomic or an
// immutable snapshot swapped whole (group states, gamma table, routes, callbacks). Lock order:
// _hid_discovery_lock, then _hid_control_lock, then a worker's own lock.
//
// The ambient controller's command side (configuration transactions, install mode, layout writes,
// power and PC data channel commands, the button monitor) lives in components that the controller
// owns and wires to its primary route, control lock and combined worker.
//
// The operations are split over app_controller_*.cpp by concern.
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command/ambient_button_monitor.h"
#include "app/command/ambient_command_channel.h"
#include "app/ambient/ambient_layout_fit.h"
#include "app/command/ambient_link_commands.h"
#include "app/ambient/ambient_link_state.h"
#include "app/ambient/ambient_packets.h"
#include "app/ambient/ambient_rate_caps.h"
#include "app/routing/ambient_route.h"
#include "app/command/button_event.h"
#include "app/controller/clock.h"
#include "app/routing/device_manager.h"
#include "app/controller/group_state.h"
#include "app/output/hid_frame_output.h"
#include "app/output/hid_port_worker.h"
#include "app/output/openrgb_frame_sender.h"
#include "app/controller/openrgb_stop_latch.h"
#include "app/controller/openrgb_work_scope.h"
#include "app/command/install_layout_writer.h"
#include "app/command/install_mode.h"
#include "app/music/music_visualizer.h"
#include "app/controller/output_gamma.h"
#include "app/controller/periodic_worker.h"
#include "app/settings/scene_manager.h"
#include "app/settings/settings_manager.h"
#include "app/controller/snapshot_cell.h"
#include "app/controller/stream_manager.h"
#include "app/controller/timed_thread.h"
#include "app/controller/trace_writer.h"
#include "utils/process_end_steps.h"
#include "engine/ambient38_mapper.h"
#include "engine/audio_analyzer.h"
#include "engine/effect_engine.h"
#include "engine/frame_composer.h"
#include "engine/screen_sampler.h"
#include "models/device.h"
#include "models/frames.h"
#include "platform/process_tuning.h"
#include "transport/hid_transport.h"
#include "utils/env_doctor.h"
#include "utils/json_convert.h"

namespace brilvane {

class AppControllerTestPeer;
class AudioStreamWorker;

using DevicePtr = std::shared_ptr<const Device>;
using DeviceList = std::vector<DevicePtr>;

// What the controller is built from besides the settings document. Every member may stay empty;
// the defaults are the real ones. Tests inject a settings file, an environment, a clock, a
// recording process-tuning fake, the build features and short thread-join limits.
struct AppControllerDeps {
  std::unique_ptr<SettingsManager> settings_manager;
  std::function<std::optional<std::string>(const std::string& name)> read_env;
  std::shared_ptr<Clock> clock;
  std::shared_ptr<ProcessTuning> process_tuning;
  std::optional<bool> openrgb_enabled;
  std::optional<bool> pawnio_enabled;
  std::optional<OpenRGBTransportServices> openrgb_services;  // none: the system's
  // True once a device discovery should end early (a headless run's interrupt); reaches the
  // OpenRGB transport, whose waits poll it. Null: never. Called from any thread.
  std::function<bool()> interrupted;
  std::optional<ScreenCapturePlatform> screen_capture;       // none: this platform's capture layers
  double join_timeout_scale = 1.0;  // multiplies the 1.0 s / 0.5 s thread-join limits
};

// Optional values of set_group_profile; an absent value leaves its field unchanged.
struct GroupProfile {
  std::optional<std::string> mode;
  std::optional<Json> mode_params;
  std::optional<std::vector<double>> solid_color;
  std::optional<double> speed;
  std::optional<double> brightness;
};

class AppController {
 public:
  static constexpr std::array<const char*, 4> GROUP_KEYS = {"monitor_strip", "desk_ambient", "pc_peripheral",
                                                            "wireless_sub"};
  static constexpr std::array<int, 3> OUTPUT_FPS_CHOICES = {10, 20, 30};
  static constexpr double AMBIENT_SEGMENT_PACKET_INTERVAL_S = brilvane::AMBIENT_SEGMENT_PACKET_INTERVAL_S;
  static constexpr double INSTALL_MODE_BREATH_PERIOD_S = InstallMode::INSTALL_MODE_BREATH_PERIOD_S;
  static constexpr const char* CAPTURE_SOURCE_AUTO_MIGRATION = "2026-05-08-force-auto";
  // Default weights of the split of a generic primary device's LEDs between the two groups on it.
  static constexpr std::array<std::pair<const char*, int>, 2> DEFAULT_GROUP_LED_HINTS = {
      {{"monitor_strip", 3}, {"wireless_sub", 1}}};

  AppController();
  explicit AppController(AppControllerDeps deps);
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  // --- components, owned for the controller's whole life ---
  std::unique_ptr<SettingsManager> settings_manager;
  std::unique_ptr<DeviceManager> device_manager;
  std::unique_ptr<SceneManager> scene_manager;
  std::unique_ptr<ScreenSampler> screen_sampler;
  std::unique_ptr<AudioAnalyzer> audio_analyzer;
  std::unique_ptr<EffectEngine> effect_engine;
  std::unique_ptr<FrameComposer> frame_composer;
  std::unique_ptr<Ambient38Mapper> ambient_mapper;
  // The ambient controller's frame rate; its diagnostic cap and switches are set by the diagnostics.
  std::unique_ptr<AmbientRateCaps> ambient_rate_caps;

  // --- run state and callbacks (callbacks are assigned by the window, called on any thread) ---
  std::atomic<bool> running{false};
  std::atomic<int> target_fps{30};
  CallbackSlot<void(double)> on_fps;
  CallbackSlot<void(const std::string&)> on_status;
  // Called (on the OpenRGB sender's thread) when the search for an awaited OpenRGB server has
  // found its devices, with the inventory that now lists them. Called while no other OpenRGB
  // discovery may run: it must only hand the list on (the window queues it).
  CallbackSlot<void(const DeviceList& inventory)> on_openrgb_devices_found;
  TraceReceiver on_trace;
  ButtonEventSlot on_button_event;

  // --- diagnostic overrides, set and restored by the diagnostics ---
  std::atomic<bool> _diag_disable_hid_output{false};
  std::atomic<bool> _diag_disable_openrgb_output{false};
  std::atomic<bool> _diag_mock_capture{false};
  std::atomic<bool> _diag_primary_hid_only_output{false};
  std::atomic<bool> _diag_disable_hid_refresh{false};

  // --- group vocabulary and output rates ---
  static std::string _normalize_group_key(std::string_view group_key);
  static std::string _normalize_engine_mode(std::string_view mode);
  static int _coerce_output_fps(const Json& value);
  std::shared_ptr<const GroupState> group_state(std::string_view group_key) const;

  // --- start, stop, process tuning ---
  // Switches the output on. With nothing routed and no OpenRGB device known it first runs a full
  // discovery, unless `discover_when_idle` is false (the caller has just discovered).
  void start(bool discover_when_idle = true);
  // True when start() would first run that discovery: nothing is routed and no OpenRGB device is
  // known. A caller that must not wait for it runs discover_devices() on a thread of its own and
  // then start(false). Any thread.
  bool start_needs_discovery() const;
  // Switches the output off with a blackout. Waits at most 1 s for the loop; a loop still running
  // then finishes only the device step it is in (one hand-over or HID discovery) before the
  // blackout and sends nothing after it, so the blackout is the last thing a device receives.
  // The HID devices go dark first, whatever OpenRGB does; the OpenRGB sender is then given
  // 0.5 s to finish a send or search under way before that is cut short, and the OpenRGB
  // blackout (over a link that exists, is being made, or had its answers cut short) at most 1 s
  // more. The OpenRGB blackout is owed until the server has read it: while the output stays off
  // it is sent again over a new link once the server answers again. With `disconnect` (the
  // program ends), a blackout that could not be queued anywhere is reported.
  void stop(bool disconnect = false);
  void set_game_fps_opt(bool enabled);
  // The end of a process that its quit did not end in time (utils/process_end_steps.h): the run
  // ends where it stands, nothing queued is sent, and the devices lit since their last blackout get
  // it now (the HID devices first, the OpenRGB devices over a link that exists). From the end's
  // own thread, whatever the other threads are doing: it waits for the device output only while
  // the loop's step or a stop's blackout holds it, and the end does not wait for it past its bound.
  void switch_off_at_process_end();

  // --- the output loop (body of the loop thread; runs until stop() or the next start()) ---
  // Only on the thread start() makes: its audio opens go through the worker that start made.
  void run();

  // --- group setters ---
  // Applies the profile's values in one change (nothing when one is refused) and returns the record
  // it stored.
  std::shared_ptr<const GroupState> set_group_profile(std::string_view group_key, const GroupProfile& profile);
  void set_group_mode(std::string_view group_key, std::string_view mode);
  void set_group_mode_params(std::string_view group_key, const std::optional<Json>& params);
  void set_group_speed(std::string_view group_key, double speed);
  void set_group_brightness(std::string_view group_key, double brightness);
  // Exactly three components; throws std::invalid_argument otherwise (nothing stored).
  void set_group_solid_color(std::string_view group_key, std::span<const double> rgb);
  void set_mode(std::string_view mode);
  void set_speed(double speed);
  void set_brightness(double brightness);
  void set_solid_color(std::span<const double> rgb);
  // Puts `desired` in place of the group's record, as it is (no normalisation or clamping), when
  // the record is still `expected`; false and nothing written when it was replaced meanwhile.
  // The diagnostics put back the group states they saved with it. Any thread.
  bool replace_group_state(std::string_view group_key, const std::shared_ptr<const GroupState>& expected,
                           std::shared_ptr<const GroupState> desired);

  // Takes in the OpenRGB server's address (`openrgb.host` and `openrgb.port`, read as at
  // construction) from `document`, the settings file as it stands now: the user may correct it by
  // hand while the program runs. Where it names another server, the transport goes there from its
  // next operation on (OpenRGBTransport::set_address), and while the output runs the server is
  // looked for there at the search's next check, as one never seen. Any thread.
  void take_in_openrgb_address(const Json& document);

  // --- output rate, gamma, capture and environment settings ---
  void set_output_rate_hz(const Json& hz);
  void set_output_gamma(double gamma);
  void set_led_gamma(double gamma);
  void set_openrgb_gamma(double gamma);
  double output_gamma() const { return _output_gamma.output_gamma(); }
  std::shared_ptr<const GammaLut> output_gamma_lut() const { return _output_gamma.output_gamma_lut(); }
  std::vector<std::string> list_displays();
  CaptureStatus get_capture_status();
  void set_display_index(int index);
  void set_capture_source(const std::string& source);
  void set_sample_mode(const std::string& sample_mode);
  void set_ambient_edge_percent(double percent);
  void set_audio_source(const std::string& source);
  // The environment report; its look at the OpenRGB port and its connection end within the bound
  // of one device search (OpenRGBClientTimeouts::discovery_s), the server's name looked up included.
  EnvReport diagnose_environment();
  EnvRepairResult repair_environment();

  // --- device inventory, routing and HID output used by the window ---
  // Full discovery: discover_hid_devices, then discover_openrgb_devices; returns the inventory
  // (a list that later refreshes never change). Any thread. Errors of the HID enumeration, the
  // OpenRGB discovery or of closing a transport reach the caller; routes found before the error
  // are closed.
  DeviceList discover_devices();
  // The HID half: drops the HID routes, identifies the trusted HID controllers (at most two
  // routes) and rebuilds the inventory, keeping the OpenRGB devices listed. Never waits for
  // OpenRGB. Waits for both HID locks. Any thread.
  DeviceList discover_hid_devices();
  // The OpenRGB half: connects afresh (one server start allowed), lists the server's devices and
  // rebuilds the inventory. Never runs beside another OpenRGB discovery or the background search
  // for an awaited server, so the list it stores is the newest. Blocks for as long as the server
  // takes (bounded; cut short by a stop that outlasts its patience, also where the discovery was
  // still waiting for another one and runs on only after that stop, or by the interrupt test; one
  // cut short stores nothing and returns the inventory as it stands). Any thread.
  DeviceList discover_openrgb_devices();
  // The inventory as last published. Any thread.
  DeviceList inventory() const { return *_devices.load(); }
  // Selects the inventory entry at `index`, clamped to the list; nothing on an empty inventory.
  void select_device(int index);
  // The HID discovery record's twelve fields followed by "hid_connected", "hid_primary_connected",
  // "hid_secondary_connected" and "openrgb_connected": the caller's own copy. Takes neither HID
  // lock, so it never waits for a discovery or a transaction. Any thread.
  Json get_transport_status() const;
  // None selects every OpenRGB device; otherwise the trimmed, non-empty uuids given.
  void set_openrgb_allowed_uuids(std::optional<std::set<std::string>> uuids);
  void clear_pending_hid_output();
  // Queues the wireless sub-devices' packets as one one-shot task on the primary route.
  void enqueue_wireless_packets(std::span<const std::vector<uint8_t>> packets, const std::string& label = "wireless");
  void request_palette_hid_send();
  // Forgets the set-mode report last queued, so that the next ambient frame queues it again. Any thread.
  void forget_ambient_mode_signature();

  // --- the ambient controller's command side (GUI thread; see the components for the details) ---
  // Queues one PC data channel report while the primary route is an ambient controller and
  // install mode is off.
  void request_pc_data_channel_switch(const std::string& reason = "");
  // A PC data channel report queued earlier still waits for the combined worker to send it.
  bool pc_data_channel_switch_pending() const;
  // What the primary ambient controller reports of itself ({"connected": false} without one).
  Json get_ambient_controller_info() const;
  // Writes the changed layout values into the primary ambient controller; throws on failure.
  Json write_install_layout(const InstallLayoutRequest& request);
  // Install mode: the monitor strip shows the breathing edge test pattern.
  Json enter_install_mode();
  void exit_install_mode();
  double install_mode_phase(std::optional<double> now = std::nullopt) const;
  // One pattern frame straight to the controller, while the output loop is stopped.
  bool send_install_test_frame_once();
  // The monitor strip's latest music frame, when one was stored at most max_age_s ago. Any thread.
  std::optional<LedFrame> get_latest_music_preview_frame(double max_age_s = 1.5) const;
  // The ambient tasks the combined worker has sent to the strip since the controller was made. Any thread.
  uint64_t ambient_sends() const { return _ambient_sends.load(); }

 private:
  friend class AppControllerTestPeer;

  // construction (app_controller.cpp)
  void read_settings(Json& document);
  bool migrate_capture_source(Json& document);
  bool env_switch(const std::string& name) const;  // BRILVANE_<name> (or QUORVALE_<name>) is "1"
  std::shared_ptr<const GroupState> _new_group_state(const std::string& mode) const;
  SnapshotCell<const GroupState>& group_cell(std::string_view group_key);
  const SnapshotCell<const GroupState>& group_cell(std::string_view group_key) const;
  void update_group(std::string_view group_key, const std::function<void(GroupState&)>& change);
  void _trace(std::string_view tag, const TraceFields& fields = {});

  // start, stop, process tuning (app_controller_lifecycle.cpp)
  void _set_process_priority(bool low_impact);
  void _set_high_res_timer(bool active);
  // Applies the wanted priority to the calling output thread when it changed since its last call.
  void apply_thread_priority();
  void reap_retired_threads();

  // the loop (app_controller_loop.cpp)
  void run_loop(uint64_t generation, const std::shared_ptr<AudioStreamWorker>& audio_worker);
  void run_iteration(StreamManager& streams, double& frame_start, uint64_t generation);
  // The run of `generation` is still the current one (no stop() or newer start() since).
  bool run_current(uint64_t generation) const { return _run_generation.load() == generation; }
  void maintain_routes(double frame_start);
  bool _needs_screen_capture() const;
  bool needs_audio() const;
  std::string group_engine_mode(std::string_view group_key) const;

  // per-group dispatch (app_controller_dispatch.cpp). Holds _device_output_lock throughout and
  // stops at the first step that finds the run of `generation` ended.
  void dispatch_frames(const std::optional<ScreenFrame>& screen, const std::optional<BandSpectrum>& audio,
                       bool install_mode_active, uint64_t generation);
  bool dispatch_primary(const DevicePtr& device, const LedFrame& monitor_frame, const LedFrame& wireless_frame,
                        const std::optional<ScreenFrame>& screen, const std::optional<BandSpectrum>& audio,
                        bool install_mode_active);
  bool dispatch_desk(const DevicePtr& device, const LedFrame& desk_frame);
  bool dispatch_openrgb(const DeviceList& devices, const LedFrame& pc_frame_max);
  void rediscover_if_due(uint64_t generation);
  // While the output runs with OpenRGB enabled and its devices take no frame, they are looked
  // for again: a server expected back (see below) with the back-off of the rediscovery (2 s
  // doubling to 30 s), so a server that restarts is picked up without a scan; where no server was
  // ever seen (nothing took a connection), or one was first seen less than NEW_SERVER_DETECTION_S
  // ago, every NEW_SERVER_SEARCH_PAUSE_S, so one that starts later (and may still be detecting its
  // devices) is found within seconds; a server seen longer without devices only at the slowest
  // step (30 s).
  // Skipped while another OpenRGB discovery runs. Runs on the OpenRGB sender's thread
  // (app_controller_openrgb_search.cpp).
  void _look_for_openrgb_server();
  // A server is expected back: one listed devices in this run (their list is kept while it is
  // away), or a server program this program started is being waited for.
  bool openrgb_server_expected() const;
  // The OpenRGB devices take frames: listed, connected, no frame has waited OPENRGB_STALLED_S or
  // longer and the server has not been silent that long (checked four times a second while the
  // output runs, and by the look every OPENRGB_OFF_LOOK_S while it is off).
  bool openrgb_driven() const;
  // Lists the OpenRGB devices and stores them (an empty list only when `store_empty`; nothing when
  // `run` is given and has ended meanwhile, nor when a stop, the quit or the interrupt cut the
  // search short: the list it had stays); the caller holds _openrgb_discovery_lock. The search is
  // work that began in the stop latch's generation `began_in`. Returns the inventory published,
  // or none when nothing was stored.
  std::shared_ptr<const DeviceList> list_openrgb_devices(uint64_t began_in, bool store_empty,
                                                         std::optional<uint64_t> run = std::nullopt);
  // The scope of OpenRGB work (a send, a search, a scan) that began in the stop latch's generation
  // `began_in`: the stop after it cuts it short.
  OpenRGBWorkScope openrgb_output_work(uint64_t began_in);
  // The OpenRGB waits of the calling thread must end now: its work was cut short or, outside any
  // work, a stop is cutting. Any thread.
  bool _openrgb_work_cut_short() const;

  // the OpenRGB devices while the output is off (app_controller_openrgb_off.cpp)
  // The blackout the stop sends now is owed (when `owed`) to the OpenRGB devices listed with LEDs.
  void _owe_openrgb_blackout(bool owed);
  // The step of the look while the output is off, every OPENRGB_OFF_LOOK_S on _openrgb_watch:
  // sends a blackout still owed over the link as it stands or a new one, and checks that the
  // server still answers, so the state shown turns from "On" once it is gone or hangs.
  void _look_at_openrgb_while_off();
  void _deliver_owed_openrgb_blackout();
  // Ends the look (cutting its waits short at once) and forgets the blackout owed; true when one
  // was.
  bool _end_openrgb_watch();
  // At the end of the program: one line when the OpenRGB devices keep their colours because their
  // blackout could not be queued on any connection.
  void _report_openrgb_devices_left_lit();
  double frame_period_s() const;

  // device inventory (app_controller_discovery.cpp)
  // Drops the HID routes and routes the trusted HID controllers found; the inventory is left to
  // the caller's refresh.
  void route_hid_devices();
  // Rebuilds the inventory from the routes and the OpenRGB devices, hands each route to its
  // worker and keeps the selected device by uuid; returns the list it published. Briefly takes
  // the control lock (recursive: callers may hold it). Any thread.
  std::shared_ptr<const DeviceList> _refresh_device_inventory();
  void _sync_hid_workers();
  // The OpenRGB devices the user selected that have LEDs to light: a device without any (an empty
  // LED list) could never be sent a frame and would only make the loop look for devices again.
  DeviceList _iter_selected_openrgb_devices() const;
  // The HID discovery record as constructed: zeros, empty texts and list, no microphone answer.
  static Json _initial_hid_diag();
  // Writes `change` into the HID discovery record as one new snapshot (readers never see a mix).
  void update_hid_diag(const std::function<void(Json&)>& change);
  // Writes enumerated, filtered and identify_candidates of the scan just made into `diag`.
  void record_hid_scan(const std::vector<DiscoveredEndpoint>& candidates, Json& diag) const;

  // HID endpoint identification (app_controller_identify.cpp). The caller holds both HID locks.
  // On success the device and its open transport, which the caller routes or closes; otherwise
  // both none and nothing left open. Every outcome is recorded in _hid_diag. Only an error of the
  // final close of a failed attempt is thrown.
  using IdentifiedEndpoint = std::pair<DevicePtr, std::shared_ptr<HIDTransport>>;
  IdentifiedEndpoint _identify_hid_endpoint(std::span<const uint8_t> path, int vendor_id, int product_id,
                                            const std::string& product_string);

  // route maintenance while running (app_controller_route_refresh.cpp); output loop thread only.
  // Both only try the discovery lock and return false at once when a full discovery holds it.
  bool _prune_missing_hid_routes();
  bool _discover_missing_hid_routes();
  bool _discover_missing_hid_routes_locked();

  // route teardown and device tests (app_controller_routes.cpp). Each teardown takes the control
  // lock (recursive), ignores close errors and may be repeated; a desk transport is closed only
  // after the desk worker has let go of it.
  void _disconnect_routed_transports();
  void _disconnect_primary_hid();
  void _disconnect_secondary_hid();
  static bool _is_ambient_hid_device(const DevicePtr& device);
  static bool _is_desk_ambient_hid_device(const DevicePtr& device);

  // HID output glue (app_controller_hid_output.cpp)
  void _on_hid_worker_sent(const std::string& role, const HIDPayloadTask& task, double gap_ms, double total_ms,
                           const std::vector<double>& packet_ms, double pause_ms);
  void _on_hid_worker_error(const std::string& role, const std::exception& error);
  HIDPayloadTaskPtr _build_hid_frame_task(const DevicePtr& device, const LedFrame& frame, double interval_s,
                                          const std::string& label);
  bool _send_hid_frame(const std::shared_ptr<HIDTransport>& transport, const DevicePtr& device,
                       const LedFrame& frame);
  // The blackout of the HID routes: the ambient controller's power-off or a black frame.
  void _send_hid_blackout_once();
  // Black frames to the OpenRGB devices over a link that exists (queue_frame: never a new one),
  // noted in the blackout owed. `wait_for_link`: wait a moment for one another thread is making
  // (the first of the two blackouts; the second finds the link as the first left it).
  void _send_openrgb_blackout_once(bool wait_for_link);
  HidFramePacketMaker frame_packet_maker() const;

  // ambient frame pipeline (app_controller_ambient.cpp)
  // What one frame of the ambient controller came to. `ui_mode` is the one the frame was built
  // for, so the dispatch never derives it again from a group state that may have changed since.
  struct AmbientTaskBuild {
    HIDPayloadTaskPtr task;  // none: nothing to send this frame
    std::string ui_mode;
    // The frame could not be built (a renderer or a stored value failed; traced as
    // "ambient_skipped"). The route stays and the controller's power and mode are sent again with
    // the next frame that builds.
    bool skipped = false;
  };
  std::pair<int, int> _split_primary_leds(int total_leds) const;
  LedFrame _render_group_frame(std::string_view group_key, int total_leds, const std::optional<ScreenFrame>& screen,
                               const std::optional<BandSpectrum>& audio) const;
  std::string _ambient_ui_mode(std::string_view group_key = "monitor_strip") const;
  // The 38-pixel colour frame of screen, palette and scene mode for `state`: gamma, fitted, dimmed.
  LedFrame _render_ambient_color_frame(const std::optional<ScreenFrame>& screen,
                                       const std::optional<BandSpectrum>& audio, const GroupState& state) const;
  // Queues power-on and set-mode when needed and builds the frame's colour task; loop thread only.
  AmbientTaskBuild _build_ambient_task(const DevicePtr& device, const std::optional<ScreenFrame>& screen,
                                       const std::optional<BandSpectrum>& audio);

  // command side wiring (app_controller_command.cpp)
  // The primary route as the command-side components read it.
  AmbientRoute primary_route() const;
  // Builds the command-side components; the constructor calls it once the workers exist.
  void build_command_side();
  // Puts `updated` in place of `routed` wherever the controller keeps the primary device, provided
  // `routed` is still the primary device. Takes the control lock.
  void replace_primary_device(const DevicePtr& routed, DevicePtr updated);

  // music visualiser (app_controller_music.cpp)
  bool _ambient_music_uses_controller_mic(std::string_view group_key = "monitor_strip") const;
  MusicVisualizerHooks music_visualizer_hooks();

  // --- injected facilities ---
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<ProcessTuning> process_tuning_;
  std::function<std::optional<std::string>(const std::string&)> read_env_;
  double join_timeout_scale_ = 1.0;

  // --- run state ---
  std::atomic<bool> _game_fps_opt{false};
  // A stop on the window's worker and a settings change on the GUI thread may meet here.
  std::mutex _high_res_timer_lock;
  bool _high_res_timer_on = false;  // under _high_res_timer_lock
  TimedThread _loop_thread;
  // The running output's audio opens and closes (made by start, ended by stop).
  std::shared_ptr<AudioStreamWorker> _audio_stream_worker;
  std::vector<TimedThread> _retired_threads;
  // Each start() begins a new run; a loop whose generation is stale ends at its next check and
  // never drives output beside a newer loop.
  std::atomic<uint64_t> _run_generation{0};
  // Held by the loop for its device output (hand-overs, OpenRGB sends, rediscovery) and by stop()
  // for the blackout: a loop that outlives stop()'s wait finishes the one step in flight before
  // the blackout and sends nothing after it. Taken before the HID locks.
  std::mutex _device_output_lock;
  // Lit by a start, until the stop's blackout of each kind of device (under _device_output_lock).
  std::atomic<bool> _hid_lit{false};
  std::atomic<bool> _openrgb_lit{false};
  // Registered by the constructor, gone first in the destructor.
  std::unique_ptr<ProcessEndStep> _process_end_step;

  // --- build features and output gamma ---
  bool _openrgb_enabled = true;
  bool _pawnio_enabled = true;
  OutputGamma _output_gamma;

  // --- locks and HID workers ---
  std::recursive_timed_mutex _hid_control_lock;
  std::mutex _hid_discovery_lock;
  std::unique_ptr<HIDPortWorker> _combined_hid_worker;
  std::unique_ptr<HIDPortWorker> _desk_hid_worker;

  // --- routes, inventory and discovery timing ---
  SnapshotCell<const DeviceList> _devices;
  SnapshotCell<const Device> _active_device;
  SnapshotCell<HIDTransport> _hid_primary_transport;
  SnapshotCell<const Device> _hid_primary_device;
  SnapshotCell<HIDTransport> _hid_secondary_transport;
  SnapshotCell<const Device> _hid_secondary_device;
  std::atomic<bool> _secondary_hid_expected{false};
  SnapshotCell<const DeviceList> _openrgb_devices;
  SnapshotCell<const std::set<std::string>> _allowed_openrgb_uuids;  // empty pointer: all
  SnapshotCell<const Json> _hid_diag;  // replaced whole under both HID locks; read without them
  std::atomic<double> _next_hid_presence_check_ts{0.0};
  std::atomic<double> _next_hid_refresh_ts{0.0};
  std::atomic<double> _hid_refresh_backoff_s{1.0};
  std::atomic<double> _next_rediscover_ts{0.0};
  // Pause after the next rediscovery while no output exists: 2 s, doubling up to 30 s; a frame
  // that reaches a device resets it.
  static constexpr double REDISCOVER_PAUSE_FIRST_S = 2.0;
  static constexpr double REDISCOVER_PAUSE_MAX_S = 30.0;
  // How often the OpenRGB sender's thread checks whether the server must be looked for.
  static constexpr double OPENRGB_SEARCH_CHECK_S = 0.25;
  // Pause between searches while no server was ever seen (each costs a refused connection) or one
  // was seen only moments ago.
  static constexpr double NEW_SERVER_SEARCH_PAUSE_S = 2.0;
  // How long a server that has just opened its port may take to list its devices: it detects them
  // after it starts to take connections.
  static constexpr double NEW_SERVER_DETECTION_S = 20.0;
  // How long stop() lets the OpenRGB sender finish a send or search under way, and how long the
  // OpenRGB blackout (its wait for a link that is being made included) may take after it.
  static constexpr double OPENRGB_STOP_PATIENCE_S = 0.5;
  static constexpr double OPENRGB_BLACKOUT_LIMIT_S = 1.0;
  // Frames that waited this long, or a server silent this long: it takes nothing (hung, or not
  // reading). Well above what a working server takes (a frame period, a probe period and a
  // check), low enough that a hang shows within 2 s.
  static constexpr double OPENRGB_STALLED_S = 1.5;
  // How long the stop waits for the answer to the server's last probe, unless it is silent already;
  // the look while the output is off waits as long for the answer to its own.
  static constexpr double OPENRGB_LAST_PROBE_PATIENCE_S = 0.25;
  // How often the OpenRGB server is looked at while the output is off: a server that is gone is
  // no longer shown "On" after one look, one that hangs after one look and OPENRGB_STALLED_S.
  static constexpr double OPENRGB_OFF_LOOK_S = 2.0;
  std::atomic<double> _rediscover_pause_s{REDISCOVER_PAUSE_FIRST_S};
  // The search for an awaited OpenRGB server: its next due time and pause.
  std::atomic<double> _next_openrgb_search_ts{0.0};
  std::atomic<double> _openrgb_search_pause_s{REDISCOVER_PAUSE_FIRST_S};
  // Held by every OpenRGB discovery (a scan's, the background search's) through the store of its
  // list, so no two run at once and the list stored last is the one found last.
  std::mutex _openrgb_discovery_lock;
  // Cuts the OpenRGB work under way short at each stop (a send, search or scan never holds the
  // stop up) and for good at the end of the controller.
  OpenRGBStopLatch _openrgb_stop_latch;
  // Counts the ends of the look while the output is off: a look that began before the last one
  // is cut short.
  std::atomic<uint64_t> _openrgb_watch_generation{0};
  // When (clock_ seconds) a server first answered, or at least took a connection, in this
  // controller's life; +infinity: never.
  std::atomic<double> _openrgb_server_seen_at_s{std::numeric_limits<double>::infinity()};
  // The settings named another OpenRGB server since the search last looked (take_in_openrgb_address).
  std::atomic<bool> _openrgb_address_changed{false};
  std::atomic<CaptureTraceState> _last_capture_trace_enabled{CaptureTraceState::unknown};

  // --- ambient controller link ---
  AmbientLinkState _ambient_link;
  // The installation's edge count is read from the primary device at every layout map.
  AmbientLayoutFit _ambient_layout;

  // --- the ambient controller's command side, built in this order ---
  std::unique_ptr<AmbientButtonMonitor> _ambient_button_monitor;  // its thread runs until stop(true)
  std::unique_ptr<AmbientCommandChannel> _ambient_command_channel;
  std::unique_ptr<InstallMode> _install_mode;
  std::unique_ptr<AmbientLinkCommands> _ambient_link_commands;
  std::unique_ptr<InstallLayoutWriter> _install_layout_writer;

  // --- music visualiser: renders on the loop thread, keeps the preview for the window ---
  std::unique_ptr<MusicVisualizer> _music_visualizer;

  // --- OpenRGB output: its frames go out on a thread of their own, never on the loop's ---
  std::unique_ptr<OpenRGBFrameSender> _openrgb_sender;
  // The blackout of the last stop, owed to the OpenRGB devices until the server has read it.
  struct OpenRGBBlackoutOwed {
    bool owed = false;
    bool queued = false;  // every device's black frame was written whole onto a connection
    std::optional<OpenRGBTransport::RequestMark> mark;  // where, on a connection in step
  };
  std::mutex _openrgb_blackout_lock;  // taken before the transport's own
  OpenRGBBlackoutOwed _openrgb_blackout;  // guarded by _openrgb_blackout_lock
  // Runs _look_at_openrgb_while_off from the end of a stop to the next start ("openrgb-watch").
  std::unique_ptr<PeriodicWorker> _openrgb_watch;
  // Where the OpenRGB report lines go (the transport's own log).
  std::function<void(const std::string&)> _openrgb_log;

  // --- tracing ---
  std::unique_ptr<TraceWriter> tracer_;
  // The ambient tasks the combined worker has sent (its sender thread counts them; the trace reports it).
  std::atomic<uint64_t> _ambient_sends{0};

  // --- device groups ---
  std::map<std::string, int, std::less<>> _group_led_hints;  // fixed after construction
  std::array<SnapshotCell<const GroupState>, GROUP_KEYS.size()> _group_state;
};

}  // namespace brilvane
