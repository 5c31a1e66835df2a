#pragma once
// One block of audio samples for the analysis: `frames` rows of `channels` 32-bit floats, stored
// row-major (all channels of frame 0, then of frame 1 ...). Samples are nominally within -1..1 and
// never clipped. The receiver owns the block.
#include <cstddef>
#include <vector>

namespace brilvane {

struct AudioBlock {
  size_t frames = 0;
  size_t channels = 1;
  std::vector<float> samples;  // frames × channels values

  static AudioBlock zeros(size_t frame_count, size_t channel_count) {
    return {frame_count, channel_count, std::vector<float>(frame_count * channel_count, 0.0f)};
  }
};

}  // namespace brilvane
