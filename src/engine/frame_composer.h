#pragma once
// FrameComposer: turns one LedFrame into the frame packet of a generic HID LED device (a device
// that does not speak the ambient protocol). The packet framing itself belongs to the protocol
// layer; the composer is given that builder, so the engine does not depend on the transport.
//
// Stateless after construction; compose() may be called from any thread, several at once.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "models/device.h"
#include "models/frames.h"

namespace brilvane {

// Builds the frame packet from RGB bytes (three per LED, strip order). The application passes the
// protocol layer's build_frame_packet.
using FramePacketBuilder = std::function<std::vector<uint8_t>(std::span<const uint8_t> rgb_frame)>;

// The packet's 16-bit length field holds at most this many LEDs (65,535 payload bytes).
inline constexpr int MAX_FRAME_PACKET_LEDS = 21845;

class FrameComposer {
 public:
  explicit FrameComposer(FramePacketBuilder build_frame_packet);

  // The packet for `device`: the first device.total_leds() rows of `frame_data` (fewer when the
  // frame is shorter; never padded), cut to MAX_FRAME_PACKET_LEDS, as R G B bytes in row order.
  // A device with no LEDs gets the packet of no bytes. Errors of the builder reach the caller.
  std::vector<uint8_t> compose(const Device& device, const LedFrame& frame_data) const;

 private:
  FramePacketBuilder build_frame_packet_;
};

}  // namespace brilvane
