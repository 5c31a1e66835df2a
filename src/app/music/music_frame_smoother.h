#pragma once
// The last stage of the music frame: the target colours from the intensities, the group
// brightness and the full-value colours, followed fast when rising and slowly when falling, with
// bounded steps, and rounded to the 8-bit frame that goes out.
//
// Thread use: one renderer thread. The state starts black and is never reset.
#include <array>
#include <span>
#include <vector>

#include "app/music/music_hue.h"
#include "models/frames.h"

namespace brilvane {

class MusicFrameSmoother {
 public:
  using Channels = std::array<float, 3>;

  // One frame: target = colour x intensity x brightness per channel; a channel above its previous
  // value closes 82 % of the gap (at most +160), any other 22 % (at most -48). The three inputs have
  // one length; a stored frame of another length counts as black.
  LedFrame advance(std::span<const UnitRgb> colors, std::span<const double> intensity, double brightness);

  // The smoothed frame before rounding (empty until the first frame).
  const std::vector<Channels>& smoothed() const { return smoothed_; }
  void set_smoothed(std::vector<Channels> smoothed) { smoothed_ = std::move(smoothed); }

 private:
  std::vector<Channels> smoothed_;
};

}  // namespace brilvane
