// AppController: glue to the HID workers — send reports, write errors, generic frames, blackout.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/app_controller.h"

namespace brilvane {
void AppController::_on_hid_worker_sent(const std::string&, const HIDPayloadTask& task, double gap_ms,
                                        double total_ms, const std::vector<double>& packet_ms) {
  // Tasks without a tag, such as the power-on task, leave no trace.
  if (task.trace_tag.empty() || !tracer_->active()) return;
  TraceFields fields;
  if (task.trace_fields.is_object()) {
    for (const auto& [key, value] : task.trace_fields.items()) fields.emplace_back(key, text_of(value));
  }
  fields.emplace_back("gap_ms", format_fixed(gap_ms, 3));
  fields.emplace_back("total_ms", format_fixed(total_ms, 3));
  for (const char* label : {"0x02", "0x03"}) {
    const auto found = std::find(task.packet_labels.begin(), task.packet_labels.end(), label);
    // Labels and times are matched by position, so packet_labels must follow the order of the
    // packets. A time list shorter than the labels just leaves the field out.
    const auto index = static_cast<size_t>(found - task.packet_labels.begin());
    if (found != task.packet_labels.end() && index < packet_ms.size()) {
      // Skipping the first two characters turns "0x02" into the field name "tx02_ms".
      fields.emplace_back(std::string("tx") + (label + 2) + "_ms", format_fixed(packet_ms[index], 3));
    }
  }
  _trace(task.trace_tag, fields);
}

// Drops the route whose worker reported the error. The refresh must come after the disconnect, so
// that the published device list and the worker endpoints no longer contain that route. Another
// role only causes the refresh.
void AppController::_on_hid_worker_error(const std::string& role, const std::exception& error) {
  _trace("hid_worker_error", {{"role", role}, {"error", error_type_name(error)}});
  if (role == "combined") {
    _disconnect_primary_hid();
  } else if (role == "desk") {
    _disconnect_secondary_hid();
  }
  _refresh_device_inventory();
}

// Returns null when there is no device or when composing fails, so callers must check the task.
HIDPayloadTaskPtr AppController::_build_hid_frame_task(const DevicePtr& device, const LedFrame& frame,
                                                       double interval_s, const std::string& label) {
  if (!device) return nullptr;
  try {
    auto task = std::make_shared<HIDPayloadTask>();
    // Gamma is applied per channel here, unlike the hue-preserving version used for the ambient
    // strip.
    task->packets.push_back(frame_composer->compose(*device, _apply_led_gamma(frame)));
    task->packet_labels = {"frame"};
    // A negative interval becomes 0.0.
    task->interval_s = std::max(0.0, interval_s);
    task->label = label;
    return task;
  } catch (...) {
    return nullptr;
  }
}

// Sends on the calling thread without going through a worker queue. A missing route and a failed
// write both return false.
bool AppController::_send_hid_frame(const std::shared_ptr<HIDTransport>& transport, const DevicePtr& device,
                                    const LedFrame& frame) {
  if (!transport || !device) return false;
  try {
    transport->send(frame_composer->compose(*device, _apply_led_gamma(frame)));
    return true;
  } catch (...) {
    return false;
  }
}

void AppController::_send_blackout_once() {
  const auto black = [](const DevicePtr& device) {
    // A negative LED count gives an empty frame instead of wrapping to a huge size.
    return LedFrame(static_cast<size_t>(std::max(0, device->total_leds())), Rgb{});
  };
  if (const DevicePtr primary = _hid_primary_device.load()) {
    // The button monitor may still be polling the same handle.
    std::lock_guard control(_hid_control_lock);
    // _disconnect_primary_hid takes the same lock, so it cannot close this transport during the
    // send.
    const auto transport = _hid_primary_transport.load();
    // An ambient controller is switched off with a power report; other primary devices get a black
    // frame.
    if (_is_ambient_hid_device(primary)) {
      _send_ambient_power(transport, false);
    } else {
      _send_hid_frame(transport, primary, black(primary));
    }
  }
  if (const DevicePtr desk = _hid_secondary_device.load()) {
    _send_hid_frame(_hid_secondary_transport.load(), desk, black(desk));
  }
  for (const DevicePtr& device : *_openrgb_devices.load()) {
    if (device->total_leds() <= 0) continue;
    // Caught per device, so one failure doesn't keep the remaining devices from going black.
    try {
      device_manager->openrgb_transport->send(device->uuid, black(device));
    } catch (...) {
    }
  }
}

void AppController::clear_pending_hid_output() {
  _combined_hid_worker->clear_pending();
  _desk_hid_worker->clear_pending();
}

}  // namespace brilvane
