// AppController: glue to the HID workers — send reports, write errors, generic frames, wireless
// packets and the HID blackout.
#include <cstdint>
#include <memory>
#include <string>

#include "app/controller/app_controller.h"
#include "app/output/hid_frame_output.h"
#include "app/output/hid_send_report.h"

namespace brilvane {

void AppController::_on_hid_worker_sent(const std::string& role, const HIDPayloadTask& task, double gap_ms,
                                        double total_ms, const std::vector<double>& packet_ms, double pause_ms) {
  const bool strip_send = role == "combined" && task.trace_tag == "ambient";
  const uint64_t sends = strip_send ? ++_ambient_sends : 0;
  if (strip_send) ambient_rate_caps->_update_ambient_adaptive_rate(task, gap_ms, total_ms, packet_ms);
  if (!tracer_->active()) return;
  if (auto fields = hid_send_report_fields(task, gap_ms, total_ms, packet_ms, pause_ms)) {
    if (strip_send) fields->emplace_back(HID_SEND_COUNT_FIELD, std::to_string(sends));
    // A send held up by another user of the port is the stutter the diagnostics look for; a thinned
    // trace would keep it only by chance.
    const bool held_up = hid_send_held_up(task, total_ms, packet_ms, pause_ms);
    tracer_->trace(task.trace_tag, *fields, held_up ? TracePass::always : TracePass::limited);
  }
}

void AppController::_on_hid_worker_error(const std::string& role, const std::exception& error) {
  _trace(HID_WORKER_ERROR_TAG, hid_worker_error_fields(role, error));
  if (role == "combined") {
    _disconnect_primary_hid();
  } else if (role == "desk") {
    _disconnect_secondary_hid();
  }
  _refresh_device_inventory();
}

HidFramePacketMaker AppController::frame_packet_maker() const {
  return HidFramePacketMaker{
      .apply_led_gamma = [this](const LedFrame& frame) { return _output_gamma._apply_led_gamma(frame); },
      .compose = [this](const Device& device, const LedFrame& frame) { return frame_composer->compose(device, frame); },
  };
}

HIDPayloadTaskPtr AppController::_build_hid_frame_task(const DevicePtr& device, const LedFrame& frame,
                                                       double interval_s, const std::string& label) {
  return build_hid_frame_task(device.get(), frame, frame_packet_maker(),
                              HidFrameTaskOptions{.interval_s = interval_s, .label = label});
}

bool AppController::_send_hid_frame(const std::shared_ptr<HIDTransport>& transport, const DevicePtr& device,
                                    const LedFrame& frame) {
  return send_hid_frame(transport.get(), device.get(), frame, frame_packet_maker());
}

void AppController::enqueue_wireless_packets(std::span<const std::vector<uint8_t>> packets, const std::string& label) {
  _combined_hid_worker->enqueue_priority(build_wireless_task(packets, label));
}

void AppController::_send_hid_blackout_once() {
  const HidFramePacketMaker frame_packet = frame_packet_maker();
  {
    // The button monitor may still be polling the primary handle; only that write waits for it.
    std::lock_guard control(_hid_control_lock);
    send_blackout_once(BlackoutOutputs{
        .primary_transport = _hid_primary_transport.load(),
        .primary_device = _hid_primary_device.load(),
        .frame_packet = frame_packet,
        .is_ambient_device = [](const Device& device) { return device.protocol == PROTOCOL_AMBIENT_HID_V1; },
        .power_off_ambient = [this](const std::shared_ptr<HIDTransport>& transport) {
          return _ambient_link_commands->_send_ambient_power(transport, false);
        },
    });
  }
  send_blackout_once(BlackoutOutputs{
      .secondary_transport = _hid_secondary_transport.load(),
      .secondary_device = _hid_secondary_device.load(),
      .frame_packet = frame_packet,
  });
}

void AppController::clear_pending_hid_output() {
  _combined_hid_worker->clear_pending();
  _desk_hid_worker->clear_pending();
  // The one-shot reports dropped from the queue are sent again with the next ambient task.
  _ambient_link.forget_controller_state();
  _ambient_link.request_palette_hid_send();
}

}  // namespace brilvane
