// AppController: rendering the four groups and handing their frames to the devices.
#include <algorithm>

#include "app/controller/app_controller.h"
#include "engine/error_text.h"

namespace brilvane {

void AppController::dispatch_frames(const std::optional<ScreenFrame>& screen, const std::optional<BandSpectrum>& audio,
                                    bool install_mode_active, uint64_t generation) {
  const DevicePtr primary = _hid_primary_device.load();
  const DevicePtr desk = _hid_secondary_device.load();
  const int primary_total = primary ? hid_frame_leds(*primary) : 0;
  const auto [monitor_leds, wireless_leds] = _split_primary_leds(primary_total);
  const int desk_leds = desk ? hid_frame_leds(*desk) : 0;
  const DeviceList active_openrgb_devices = _iter_selected_openrgb_devices();
  int max_openrgb_leds = 0;
  for (const DevicePtr& device : active_openrgb_devices) max_openrgb_leds = std::max(max_openrgb_leds, device->total_leds());

  const LedFrame monitor_frame = _render_group_frame("monitor_strip", monitor_leds, screen, audio);
  const LedFrame wireless_frame = _render_group_frame("wireless_sub", wireless_leds, screen, audio);
  const LedFrame desk_frame = _render_group_frame("desk_ambient", desk_leds, screen, audio);
  const LedFrame pc_frame_max = _render_group_frame("pc_peripheral", max_openrgb_leds, screen, audio);

  if (_ambient_ui_mode("monitor_strip") == "music" && primary && !_is_ambient_hid_device(primary)) {
    _music_visualizer->_store_latest_music_preview_frame(_output_gamma._apply_led_gamma_preserve_hue(monitor_frame));
  }

  // stop() takes this lock for its blackout; every step below first checks that the run is still
  // the current one, so nothing of this frame follows the blackout.
  std::lock_guard output(_device_output_lock);
  if (!run_current(generation)) return;
  try {
    bool sent = false;
    if (primary && _hid_primary_transport.load()) {
      sent = dispatch_primary(primary, monitor_frame, wireless_frame, screen, audio, install_mode_active);
    }
    if (!run_current(generation)) return;
    if (!install_mode_active && desk && _hid_secondary_transport.load()) {
      sent = dispatch_desk(desk, desk_frame) || sent;
    }
    if (!install_mode_active && !active_openrgb_devices.empty()) {
      sent = dispatch_openrgb(active_openrgb_devices, pc_frame_max) || sent;
    }
    const bool has_physical_output = primary || desk || !active_openrgb_devices.empty();
    if (!sent && has_physical_output) {
      rediscover_if_due(generation);
    } else if (sent) {
      _next_rediscover_ts = 0.0;  // the first failure after a success rediscovers at once
      _rediscover_pause_s = REDISCOVER_PAUSE_FIRST_S;
    }
  } catch (...) {
    // A route can vanish between the test and its use; whatever failed, look for devices again
    // (at most every 2 s) and carry on with the next frame.
    _trace("dispatch_error", {{"error", current_error_type_name()}});
    rediscover_if_due(generation);
  }
}

void AppController::rediscover_if_due(uint64_t generation) {
  // A discovery drops every route: one that ran beside stop()'s blackout could hide a lit device
  // from it.
  if (!run_current(generation)) return;
  const double now = clock_->now();
  if (now < _next_rediscover_ts) return;
  // The deadline moves first, so a discovery that fails is not retried at once. While discovery
  // after discovery brings no output, they come further apart (each one reconnects everything).
  const double pause = _rediscover_pause_s;
  _next_rediscover_ts = now + pause;
  _rediscover_pause_s = std::min(REDISCOVER_PAUSE_MAX_S, pause * 2.0);
  // The HID routes only: the OpenRGB devices are the background search's, so the loop never
  // waits for their server.
  discover_hid_devices();
}

bool AppController::dispatch_primary(const DevicePtr& device, const LedFrame& monitor_frame,
                                     const LedFrame& wireless_frame, const std::optional<ScreenFrame>& screen,
                                     const std::optional<BandSpectrum>& audio, bool install_mode_active) {
  bool ok = false;
  if (install_mode_active) {
    _combined_hid_worker->submit_latest(_install_mode->_build_install_mode_task(clock_->now()));
    ok = true;
  } else if (_diag_disable_hid_output) {
    ok = true;
  } else if (_is_ambient_hid_device(device)) {
    AmbientTaskBuild build = _build_ambient_task(device, screen, audio);
    if (build.task) {
      // The controller keeps showing a palette: it is sent once, not repeated.
      if (build.ui_mode == "palette") {
        _combined_hid_worker->enqueue_priority(std::move(build.task));
      } else {
        _combined_hid_worker->submit_latest(std::move(build.task));
      }
    } else if (!build.skipped) {
      // The palette is shown already, or the controller plays its own microphone: nothing of an
      // earlier frame may go on repeating. A skipped frame leaves the worker as it is.
      _combined_hid_worker->clear_latest();
    }
    // Only a failed write drops the route; the worker reports that itself.
    ok = true;
  } else {
    LedFrame primary_frame = monitor_frame;
    primary_frame.insert(primary_frame.end(), wireless_frame.begin(), wireless_frame.end());
    primary_frame = AmbientLayoutFit::_fit_frame(std::move(primary_frame), hid_frame_leds(*device));
    if (HIDPayloadTaskPtr task = _build_hid_frame_task(device, primary_frame, frame_period_s(), "combined_frame")) {
      _combined_hid_worker->submit_latest(std::move(task));
      ok = true;
    }
  }
  if (!ok && !_diag_disable_hid_output) _disconnect_primary_hid();
  return ok;
}

bool AppController::dispatch_desk(const DevicePtr& device, const LedFrame& desk_frame) {
  if (_diag_primary_hid_only_output || _diag_disable_hid_output) return true;
  bool ok = false;
  const LedFrame frame = AmbientLayoutFit::_fit_frame(desk_frame, hid_frame_leds(*device));
  if (HIDPayloadTaskPtr task = _build_hid_frame_task(device, frame, frame_period_s(), "desk_frame")) {
    _desk_hid_worker->submit_latest(std::move(task));
    ok = true;
  }
  if (!ok) _disconnect_secondary_hid();
  return ok;
}

bool AppController::dispatch_openrgb(const DeviceList& devices, const LedFrame& pc_frame_max) {
  if (_diag_primary_hid_only_output) return false;
  std::vector<std::pair<std::string, LedFrame>> frames;
  for (const DevicePtr& device : devices) {
    const int total_leds = device->total_leds();
    if (total_leds <= 0) continue;
    frames.emplace_back(device->uuid,
                        _output_gamma._apply_openrgb_gamma(AmbientLayoutFit::_fit_frame(pc_frame_max, total_leds)));
  }
  if (frames.empty()) return false;
  if (_diag_disable_openrgb_output) return true;
  // Handed over, not sent: the sender's thread waits for the server, never this loop. A server
  // that does not take them is looked for again by that thread (_look_for_openrgb_server).
  _openrgb_sender->submit(std::move(frames));
  return true;
}

}  // namespace brilvane
