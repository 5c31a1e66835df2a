// AppController: construction from the settings, group states and tracing.
#include "app/controller/app_controller.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "app/command/ambient_controller_info.h"
#include "app/controller/audio_stream_worker.h"
#include "transport/protocol.h"
#include "utils/build_variant.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

// Unreadable stored values take the key's default, as a missing key does.
int64_t int_setting(const Json& section, const char* key, int64_t fallback) {
  const Json* value = find_member(section, key);
  return value ? to_int(*value).value_or(fallback) : fallback;
}

double double_setting(const Json& section, const char* key, double fallback) {
  const Json* value = find_member(section, key);
  return value ? to_double(*value).value_or(fallback) : fallback;
}

// Only a missing key takes the fallback: a present value is judged by its truth, with no
// unreadable case.
bool bool_setting(const Json& section, const char* key, bool fallback) {
  const Json* value = find_member(section, key);
  return value ? truth_value(*value) : fallback;
}

std::string text_setting(const Json& section, const char* key, const std::string& fallback) {
  const Json* value = find_member(section, key);
  return value && !value->is_null() ? text_of(*value) : fallback;
}

Json raw_setting(const Json& section, const char* key) {
  const Json* value = find_member(section, key);
  return value ? *value : Json();
}

// Saturates instead of wrapping: a stored 3000000000 becomes 2147483647, not a negative number.
int to_int32(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

// Either test ends the transport's waits on the thread that asks; the OpenRGB work that thread is
// doing learns that one of its waits ended. Report lines go to standard error unless the given
// services say otherwise.
OpenRGBTransportServices openrgb_services_of(std::optional<OpenRGBTransportServices> given,
                                             std::function<bool()> interrupted) {
  OpenRGBTransportServices services = given ? std::move(*given) : system_openrgb_services();
  if (!services.log) services.log = [](const std::string& line) { std::cerr << line << '\n'; };
  // The old callback is moved into the closure before the assignment replaces it, so both tests
  // stay reachable through the one member. The services' own test runs first, and the second is
  // skipped once the first says yes.
  services.interrupted = [own = std::move(services.interrupted), interrupted = std::move(interrupted)] {
    const bool end = (own && own()) || (interrupted && interrupted());
    if (OpenRGBWorkScope* work = OpenRGBWorkScope::current(); end && work) work->note_wait_ended();
    return end;
  };
  return services;
}

}  // namespace

AppController::AppController() : AppController(AppControllerDeps{}) {}

AppController::AppController(AppControllerDeps deps)
    : settings_manager(deps.settings_manager ? std::move(deps.settings_manager) : std::make_unique<SettingsManager>()),
      clock_(deps.clock ? std::move(deps.clock) : make_steady_clock()),
      process_tuning_(deps.process_tuning ? std::move(deps.process_tuning) : make_process_tuning()),
      read_env_(deps.read_env ? std::move(deps.read_env) : process_env),
      join_timeout_scale_(std::max(0.0, deps.join_timeout_scale)),
      _ambient_layout([this] { return _ambient_edge_count(_hid_primary_device.load()); }) {
  // The store's own document: the migration changes it in place.
  Json document = settings_manager->load();
  if (!document.is_object()) document = Json::object();
  const Json hid = object_member(document, "hid");
  const Json openrgb = object_member(document, "openrgb");
  const Json ui = object_member(document, "ui");

  const bool migrated = migrate_capture_source(document);
  const Json capture = object_member(document, "capture");

  target_fps = _coerce_output_fps(find_member(ui, "output_rate_hz") ? ui["output_rate_hz"] : Json(30));
  _game_fps_opt = bool_setting(ui, "game_fps_opt", false);

  _diag_disable_hid_output = env_switch("DIAG_DISABLE_HID");
  _diag_disable_openrgb_output = env_switch("DIAG_DISABLE_OPENRGB");
  _diag_mock_capture = env_switch("DIAG_MOCK_CAPTURE");
  const bool trace_verbose = env_switch("TRACE_VERBOSE");
  const bool trace_disabled = env_switch("TRACE_DISABLE");

  _openrgb_enabled = deps.openrgb_enabled.value_or(is_openrgb_enabled());
  _pawnio_enabled = deps.pawnio_enabled.value_or(is_pawnio_enabled());

  OpenRGBTransportServices openrgb_services =
      openrgb_services_of(std::move(deps.openrgb_services), [this, interrupted = std::move(deps.interrupted)] {
        return _openrgb_work_cut_short() || (interrupted && interrupted());
      });
  _openrgb_log = openrgb_services.log;
  device_manager = std::make_unique<DeviceManager>(DeviceManagerOptions{
      .vid = raw_setting(hid, "vid"),
      .pid = raw_setting(hid, "pid"),
      .usage_page = raw_setting(hid, "usage_page"),
      .identify_timeout_ms = int_setting(hid, "identify_timeout_ms", 60),
      .auto_identify_limit = int_setting(hid, "auto_identify_limit", 4),
      .openrgb_enabled = _openrgb_enabled,
      .openrgb_host = text_setting(openrgb, "host", "127.0.0.1"),
      .openrgb_port = int_setting(openrgb, "port", 6742),
      .openrgb_auto_start = bool_setting(openrgb, "auto_start", false),
      .openrgb_executable_path = raw_setting(openrgb, "executable_path"),
      .openrgb_swap_rb = bool_setting(openrgb, "swap_rb", false),
  }, std::move(openrgb_services));

  // The first present key of the chain wins, whatever its value.
  double gamma = 1.0;
  if (find_member(ui, "output_gamma")) {
    gamma = double_setting(ui, "output_gamma", 1.0);
  } else if (find_member(hid, "led_gamma")) {
    gamma = double_setting(hid, "led_gamma", 1.0);
  } else if (find_member(openrgb, "gamma")) {
    gamma = double_setting(openrgb, "gamma", 1.0);
  }
  set_output_gamma(gamma);

  scene_manager = std::make_unique<SceneManager>();

  const double edge_ratio = double_setting(document, "edge_sample_ratio", 0.1);
  const double expand = double_setting(capture, "ambient_edge_expand", 3.0);
  const double edge_percent = double_setting(capture, "ambient_edge_percent", edge_ratio * expand * 100.0);

  screen_sampler = std::make_unique<ScreenSampler>(
      std::pair{320, 180}, edge_ratio, text_setting(capture, "source", "auto"),
      Json(std::min(to_int32(int_setting(capture, "fps", 30)), target_fps.load())),
      deps.screen_capture ? std::move(*deps.screen_capture) : default_screen_capture_platform());
  audio_analyzer = std::make_unique<AudioAnalyzer>();
  effect_engine = std::make_unique<EffectEngine>();
  frame_composer = std::make_unique<FrameComposer>(build_frame_packet);
  ambient_mapper = std::make_unique<Ambient38Mapper>(edge_ratio, 3.0, edge_percent);
  _music_visualizer = std::make_unique<MusicVisualizer>(clock_, music_visualizer_hooks());
  ambient_rate_caps = std::make_unique<AmbientRateCaps>([this] { return target_fps.load(); },
                                                        [this] { clear_pending_hid_output(); });

  if (migrated) {
    try {
      settings_manager->save(document);
    } catch (const std::exception& error) {
      // The marker is then not stored, so the next construction migrates and saves again.
      std::cerr << "[settings] saving " << settings_manager->config_path().string() << " failed: " << error.what()
                << '\n';
    }
  }

  const auto worker_options = [this](std::recursive_timed_mutex* io_lock) {
    return HIDPortWorker::Options{
        .on_sent = [this](const std::string& role, const HIDPayloadTask& task, double gap_ms, double total_ms,
                          const std::vector<double>& packet_ms, double pause_ms) {
          _on_hid_worker_sent(role, task, gap_ms, total_ms, packet_ms, pause_ms);
        },
        .on_error = [this](const std::string& role, const std::exception& error) { _on_hid_worker_error(role, error); },
        .on_loop_error = [this](const std::string& role, const std::string& error_type) {
          _trace("hid_worker_loop_error", {{"role", role}, {"error", error_type}});
        },
        .io_lock = io_lock,
        .on_pass = [this] { apply_thread_priority(); },
        .clock = clock_,
        .join_timeout_s = 1.0 * join_timeout_scale_,
    };
  };
  _combined_hid_worker = std::make_unique<HIDPortWorker>("combined", worker_options(&_hid_control_lock));
  _desk_hid_worker = std::make_unique<HIDPortWorker>("desk", worker_options(nullptr));

  _devices.store(std::make_shared<const DeviceList>());
  _openrgb_devices.store(std::make_shared<const DeviceList>());
  _openrgb_sender = std::make_unique<OpenRGBFrameSender>(
      [this](const std::string& uuid, const LedFrame& frame) {
        const OpenRGBWorkScope work = openrgb_output_work(_openrgb_stop_latch.generation());
        return device_manager->openrgb_transport->send(uuid, frame);
      },
      [this] { _look_for_openrgb_server(); }, OPENRGB_SEARCH_CHECK_S);
  _openrgb_watch = std::make_unique<PeriodicWorker>("openrgb-watch", OPENRGB_OFF_LOOK_S,
                                                    [this] { _look_at_openrgb_while_off(); });

  tracer_ = std::make_unique<TraceWriter>(clock_, on_trace, trace_disabled, trace_verbose);
  _hid_diag.store(std::make_shared<const Json>(_initial_hid_diag()));

  const Json hints = object_member(document, "group_led_hints");
  for (const auto& [key, fallback] : DEFAULT_GROUP_LED_HINTS) {
    _group_led_hints[key] = to_int32(int_setting(hints, key, fallback));
  }

  static constexpr std::array<const char*, GROUP_KEYS.size()> INITIAL_MODES = {"screen", "screen", "rainbow",
                                                                               "screen"};
  for (size_t i = 0; i < GROUP_KEYS.size(); ++i) _group_state[i].store(_new_group_state(INITIAL_MODES[i]));

  build_command_side();
  _ambient_button_monitor->_start_ambient_button_monitor();
  _process_end_step = std::make_unique<ProcessEndStep>([this] { switch_off_at_process_end(); });
}

void AppController::take_in_openrgb_address(const Json& document) {
  const Json openrgb = object_member(document, "openrgb");
  const std::string host = text_setting(openrgb, "host", "127.0.0.1");
  const int port = DeviceManager::usable_openrgb_port(int_setting(openrgb, "port", 6742));
  if (!device_manager->openrgb_transport->set_address(host, port)) return;
  _openrgb_address_changed = true;
  _openrgb_log("[openrgb] the settings file now names the OpenRGB server at " + host + ":" + std::to_string(port) +
               ": it is looked for there from now on");
}

AppController::~AppController() {
  _process_end_step.reset();
  // Every thread of this controller ends before any member it reaches goes: each is stopped and
  // joined while everything it may touch is still there, and only then is anything released.
  running = false;
  ++_run_generation;
  _openrgb_stop_latch.close();  // a send, search, look or connection under way ends now
  _loop_thread.join();
  _audio_stream_worker.reset();  // ends its thread and joins it
  _retired_threads.clear();  // each joins
  // The sender's upkeep and the look read the sender, the routes and the OpenRGB transport.
  _openrgb_sender->stop();
  _openrgb_watch->stop();
  _report_openrgb_devices_left_lit();
  // Their callbacks take routes down and rebuild the inventory through both workers.
  _combined_hid_worker->stop_and_join();
  _desk_hid_worker->stop_and_join();
  _ambient_button_monitor.reset();  // stops the monitor and joins every thread it started
  // Last, the OpenRGB transport's own thread, which asks this controller whether to give up.
  device_manager.reset();
}

// Moves a stored fixed capture source to auto once, and returns whether the document changed and
// needs saving. The stored marker makes later runs return false early, so a source chosen
// afterwards stays. A capture entry that is missing or not an object is replaced by a new object.
bool AppController::migrate_capture_source(Json& document) {
  const auto found = document.find("capture");
  Json capture = found != document.end() && found->is_object() ? *found : Json::object();
  const auto falsy_or = [&capture](const char* key, const char* fallback) {
    const Json* value = find_member(capture, key);
    return value && truth_value(*value) ? text_of(*value) : std::string(fallback);
  };
  const std::string source = lower(trim(falsy_or("source", "auto")));
  const std::string marker(trim(falsy_or("source_auto_migration", "")));
  if (marker == CAPTURE_SOURCE_AUTO_MIGRATION) return false;
  // The text is trimmed and in lower case by now, so a stored WGC matches as well. Any other
  // source keeps its value and only the marker is added.
  if (source == "gdi" || source == "dxgi" || source == "wgc") {
    capture["source"] = "auto";
    capture["source_user_selected"] = false;
  }
  capture["source_auto_migration"] = CAPTURE_SOURCE_AUTO_MIGRATION;
  document["capture"] = std::move(capture);
  return true;
}

// Only the text 1, with spaces around it allowed, switches on; true or yes counts as off, as does
// an unset variable.
bool AppController::env_switch(const std::string& name) const {
  const std::string value = product_env(name, read_env_).value_or("0");
  return trim(value) == "1";
}

std::shared_ptr<const GroupState> AppController::_new_group_state(const std::string& mode) const {
  return std::make_shared<const GroupState>(GroupState{
      .mode = mode,
      .speed = scene_manager->speed(),
      .brightness = scene_manager->brightness(),
      .solid_color = scene_manager->solid_color(),
      .mode_params = Json::object(),
  });
}

// Resolves a key to its cell: the key is normalized first, and one that still matches no entry
// falls to the first group, so callers need no test for an unknown key. The reference stays valid
// as long as the controller lives, since updates change what a cell holds and not the cell itself.
SnapshotCell<const GroupState>& AppController::group_cell(std::string_view group_key) {
  const std::string key = _normalize_group_key(group_key);
  for (size_t i = 0; i < GROUP_KEYS.size(); ++i) {
    if (key == GROUP_KEYS[i]) return _group_state[i];
  }
  return _group_state[0];
}

const SnapshotCell<const GroupState>& AppController::group_cell(std::string_view group_key) const {
  return const_cast<AppController*>(this)->group_cell(group_key);
}

std::shared_ptr<const GroupState> AppController::group_state(std::string_view group_key) const {
  return group_cell(group_key).load();
}

// States are shared as const snapshots, so a change goes through the cell's update and not through
// a pointer from group_state, which other readers may be holding.
void AppController::update_group(std::string_view group_key, const std::function<void(GroupState&)>& change) {
  group_cell(group_key).update(change);
}

void AppController::_trace(std::string_view tag, const TraceFields& fields) { tracer_->trace(tag, fields); }

}  // namespace brilvane
