#pragma once
// Minimal stand-in; replaced by the real module.
// Builds the frame report of a generic HID LED device.
#include <cstdint>
#include <vector>

#include "models/device.h"
#include "models/frames.h"

namespace brilvane {

class FrameComposer {
 public:
  std::vector<uint8_t> compose(const Device& device, const LedFrame& frame_data) const;
};

}  // namespace brilvane
