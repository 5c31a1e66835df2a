#pragma once
// Output to generic HID LED devices (one whole-frame packet per frame), one-shot packets for the
// wireless sub-devices, and the blackout that turns every output dark when the output stops.
//
// Plain functions: they take the controller's pieces they need (its LED gamma, its frame
// composer, the routes, the OpenRGB sender) as arguments and keep no state. The builders may run
// on any thread; the senders write on the calling thread and take no lock, so their caller must
// make sure nothing else writes to those transports meanwhile (stop does, after the button
// monitor, the output loop and both workers have stopped).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/output/hid_payload_task.h"
#include "models/device.h"
#include "models/frames.h"
#include "transport/hid_transport.h"

namespace brilvane {

// How a frame becomes a generic device's packet: the output LED gamma, then the frame composer.
// Either may throw; the functions below turn that into "no packet".
struct HidFramePacketMaker {
  std::function<LedFrame(const LedFrame&)> apply_led_gamma;
  std::function<std::vector<uint8_t>(const Device&, const LedFrame&)> compose;
};

// The LEDs a generic device's frame is rendered for: its own count (the device's word, outside
// input) cut to what one frame packet carries, so a device claiming millions never sizes a frame.
int hid_frame_leds(const Device& device);

// The named settings of a generic frame task.
struct HidFrameTaskOptions {
  double interval_s = 0.0;  // repeat period; a negative or NaN value gives 0.0
  std::string label;        // "combined_frame" or "desk_frame"
  std::string trace_tag;    // empty: no send report
  Json trace_fields;        // copied; null or a non-object gives an empty map
};

// One repeating task with the device's frame packet (label "frame"), or none without a device or
// when the gamma or the composition fails.
HIDPayloadTaskPtr build_hid_frame_task(const Device* device, const LedFrame& frame, const HidFramePacketMaker& maker,
                                       const HidFrameTaskOptions& options);

// Writes the device's frame packet at once. True when the packet was handed to the transport;
// false without transport or device and on any error (nothing is thrown).
bool send_hid_frame(HIDTransport* transport, const Device* device, const LedFrame& frame,
                    const HidFramePacketMaker& maker) noexcept;

// The one-shot task of the wireless packets: the non-empty packets in order, each labelled
// "priority"; none when no packet is left.
HIDPayloadTaskPtr build_wireless_task(std::span<const std::vector<uint8_t>> packets,
                                      const std::string& label = "wireless");

// total_leds() rows of black (none for a device without LEDs).
LedFrame black_frame(const Device& device);

// Everything one blackout reaches and how.
struct BlackoutOutputs {
  std::shared_ptr<HIDTransport> primary_transport;
  std::shared_ptr<const Device> primary_device;
  std::shared_ptr<HIDTransport> secondary_transport;
  std::shared_ptr<const Device> secondary_device;
  std::vector<std::shared_ptr<const Device>> openrgb_devices;  // every one found, selected or not

  HidFramePacketMaker frame_packet;
  std::function<bool(const Device&)> is_ambient_device;
  // Writes the ambient controller's power-off report on the transport.
  std::function<bool(const std::shared_ptr<HIDTransport>&)> power_off_ambient;
  // OpenRGB is reached only over a connection that already exists: closing the application must
  // neither start the server nor wait for a connection. Without a connection the step is skipped.
  std::function<bool()> openrgb_connected;
  std::function<bool(const std::string& device_uuid, const LedFrame& frame)> send_openrgb;
};

// Turns every output dark once: the power-off report to an ambient controller on the primary
// route, or a black frame to a generic device there; a black frame to the secondary route's device;
// a black frame (without gamma) to each OpenRGB device with LEDs. A failing output stops nothing.
void send_blackout_once(const BlackoutOutputs& outputs) noexcept;

}  // namespace brilvane
