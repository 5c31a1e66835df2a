#include "engine/frame_composer.h"

#include <algorithm>
#include <utility>

namespace brilvane {

FrameComposer::FrameComposer(FramePacketBuilder build_frame_packet)
    : build_frame_packet_(std::move(build_frame_packet)) {}

std::vector<uint8_t> FrameComposer::compose(const Device& device, const LedFrame& frame_data) const {
  const int total_leds = device.total_leds();
  if (total_leds <= 0) return build_frame_packet_({});
  const size_t count = std::min({static_cast<size_t>(total_leds), frame_data.size(),
                                 static_cast<size_t>(MAX_FRAME_PACKET_LEDS)});
  std::vector<uint8_t> rgb_bytes;
  rgb_bytes.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    rgb_bytes.push_back(frame_data[i].r);
    rgb_bytes.push_back(frame_data[i].g);
    rgb_bytes.push_back(frame_data[i].b);
  }
  return build_frame_packet_(rgb_bytes);
}

}  // namespace brilvane
