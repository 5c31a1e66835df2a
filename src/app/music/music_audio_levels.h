#pragma once
// The level-bar rendering of the band levels: one brightness level per logical pixel with a fast
// rise, a slow fall and a decaying peak hold that keeps a floor under every pixel.
//
// Thread use: one rendering thread. The state starts at zero and is never reset.
#include <array>
#include <cstdint>

#include "engine/ambient38_mapper.h"

namespace brilvane {

class MusicAudioLevels {
 public:
  using Levels = Ambient38Mapper::AudioLevels;  // 38 levels 0..255 in pixel order
  using State = std::array<float, Ambient38Mapper::TOTAL_PIXELS>;

  // Advances the smoothing by one frame of sampled `levels` at `brightness` (0.01..1.0) and
  // returns the output levels, 0..220; a pixel whose sampled level is above 0 never reads 0.
  Levels advance(const Levels& levels, double brightness);

  const State& smooth() const { return smooth_; }
  const State& peak_hold() const { return peak_hold_; }

 private:
  State smooth_{};
  State peak_hold_{};
};

}  // namespace brilvane
