/*
 * Turns frames into packets for generic HID devices, either as a task for later sending or as an
 * immediate write, and darkens the outputs at shutdown. Both frame routes go through one helper
 * that applies gamma, composes the packet and reduces a failure to "no packet". The blackout
 * reuses the immediate write with a black frame, going from the primary route to the secondary and
 * then to OpenRGB.
 */
#include "app/output/hid_frame_output.h"

#include <algorithm>
#include <optional>

#include "engine/frame_composer.h"

namespace brilvane {

// The lower bound matters too: `black_frame` converts this count to an unsigned size, where a
// negative number would become enormous.
int hid_frame_leds(const Device& device) { return std::clamp(device.total_leds(), 0, MAX_FRAME_PACKET_LEDS); }

namespace {

std::optional<std::vector<uint8_t>> frame_packet(const Device& device, const LedFrame& frame,
                                                 const HidFramePacketMaker& maker) noexcept {
  // The function is noexcept, so an escaping exception would end the process. An empty `compose`
  // throws when called and therefore also ends as "no packet".
  try {
    const LedFrame corrected = maker.apply_led_gamma ? maker.apply_led_gamma(frame) : frame;
    return maker.compose(device, corrected);
  } catch (...) {
    return std::nullopt;
  }
}

template <class Action>
void ignoring_errors(Action&& action) noexcept {
  try {
    action();
  } catch (...) {
    // One dark output failing must not keep the others lit.
  }
}

}  // namespace

HIDPayloadTaskPtr build_hid_frame_task(const Device* device, const LedFrame& frame, const HidFramePacketMaker& maker,
                                       const HidFrameTaskOptions& options) {
  if (!device) return nullptr;
  std::optional<std::vector<uint8_t>> packet = frame_packet(*device, frame, maker);
  if (!packet) return nullptr;
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets.push_back(std::move(*packet));
  task->packet_labels = {"frame"};
  // The argument order handles NaN: `std::max` returns its first argument when the comparison is
  // false, so NaN yields 0.0; swapped, it would yield NaN.
  task->interval_s = std::max(0.0, options.interval_s);
  task->label = options.label;
  task->trace_tag = options.trace_tag;
  if (options.trace_fields.is_object()) task->trace_fields = options.trace_fields;
  return task;
}

// Being noexcept lets the blackout go on to the next output after a failed write; true says only
// that `send` returned without throwing.
bool send_hid_frame(HIDTransport* transport, const Device* device, const LedFrame& frame,
                    const HidFramePacketMaker& maker) noexcept {
  if (!transport || !device) return false;
  const std::optional<std::vector<uint8_t>> packet = frame_packet(*device, frame, maker);
  if (!packet) return false;
  try {
    transport->send(*packet);
    return true;
  } catch (...) {
    return false;
  }
}

HIDPayloadTaskPtr build_wireless_task(std::span<const std::vector<uint8_t>> packets, const std::string& label) {
  auto task = std::make_shared<HIDPayloadTask>();
  for (const std::vector<uint8_t>& packet : packets) {
    if (packet.empty()) continue;
    task->packets.push_back(packet);
    // Added together with its packet, so the two lists stay equally long: three packets with an
    // empty middle one give two packets and two labels.
    task->packet_labels.emplace_back("priority");
  }
  if (task->packets.empty()) return nullptr;
  task->label = label;
  return task;
}

LedFrame black_frame(const Device& device) { return LedFrame(static_cast<size_t>(hid_frame_leds(device)), Rgb{}); }

void send_blackout_once(const BlackoutOutputs& outputs) noexcept {
  if (outputs.primary_transport && outputs.primary_device) {
    const Device& device = *outputs.primary_device;
    ignoring_errors([&] {
      // An ambient controller never falls through to the black frame, even when no power-off
      // callback is set.
      if (outputs.is_ambient_device && outputs.is_ambient_device(device)) {
        if (outputs.power_off_ambient) outputs.power_off_ambient(outputs.primary_transport);
      } else if (device.total_leds() > 0) {
        send_hid_frame(outputs.primary_transport.get(), &device, black_frame(device), outputs.frame_packet);
      }
    });
  }
  if (outputs.secondary_transport && outputs.secondary_device && outputs.secondary_device->total_leds() > 0) {
    const Device& device = *outputs.secondary_device;
    send_hid_frame(outputs.secondary_transport.get(), &device, black_frame(device), outputs.frame_packet);
  }
  // Returning here is possible only because OpenRGB comes last; an output added below would be
  // skipped whenever there is no OpenRGB device or connection.
  if (outputs.openrgb_devices.empty() || !outputs.send_openrgb) return;
  bool connected = false;
  // Stays false when the callback is empty or throws, which skips the OpenRGB step.
  ignoring_errors([&] { connected = outputs.openrgb_connected && outputs.openrgb_connected(); });
  if (!connected) return;
  for (const std::shared_ptr<const Device>& device : outputs.openrgb_devices) {
    if (!device || device->total_leds() <= 0) continue;
    // Wrapped per device, so one that throws does not end the loop for those after it.
    ignoring_errors([&] { outputs.send_openrgb(device->uuid, black_frame(*device)); });
  }
}

}  // namespace brilvane
