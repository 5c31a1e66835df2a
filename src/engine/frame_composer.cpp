// Minimal stand-in; replaced by the real module.
#include "engine/frame_composer.h"

#include <algorithm>

namespace brilvane {

std::vector<uint8_t> FrameComposer::compose(const Device& device, const LedFrame& frame_data) const {
  // A negative LED count becomes 0 before the cast, which would otherwise turn it into a huge
  // size.
  const size_t leds = std::min(frame_data.size(), static_cast<size_t>(std::max(0, device.total_leds())));
  const size_t bytes = leds * 3;
  // The payload length goes low byte first: 100 LEDs give 300 bytes (0x012C), written as 0x2C,
  // 0x01.
  std::vector<uint8_t> out{0x02, static_cast<uint8_t>(bytes & 0xFF), static_cast<uint8_t>(bytes >> 8)};
  for (size_t i = 0; i < leds; ++i) out.insert(out.end(), {frame_data[i].r, frame_data[i].g, frame_data[i].b});
  return out;
}

}  // namespace brilvane
