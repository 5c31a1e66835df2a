#pragma once
// Blends the ambient controller's palette frame from the last palette frame produced to a new
// target over 0.45 s with a smoothstep curve, one intermediate frame per call, and tells when the
// final frame is reached and when nothing more needs sending.
//
// Shares the palette bookkeeping (last frame, key of the last final frame) with the ambient task;
// both belong on the output loop's thread, which alone calls _build_palette_transition_frame.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/ambient/ambient_link_state.h"
#include "app/controller/clock.h"

namespace brilvane {

class PaletteCrossfade {
 public:
  static constexpr double DURATION_S = 0.45;
  static constexpr double MIN_DURATION_S = 0.05;

  struct Transition {
    std::vector<float> start;   // flat R, G, B of the frame the fade starts from
    std::vector<float> target;  // flat R, G, B of the target frame
    double start_ts = 0.0;
    double duration_s = DURATION_S;
  };

  // `link` and `clock` must outlive this object.
  PaletteCrossfade(AmbientLinkState& link, std::shared_ptr<Clock> clock);

  // (blend, false) while fading; (target, true) when the final frame is reached; (none, false)
  // when the final frame of this key was produced already and no fade runs.
  std::pair<std::optional<LedFrame>, bool> _build_palette_transition_frame(const LedFrame& target_frame,
                                                                           const PaletteKey& target_key);

 private:
  std::pair<std::optional<LedFrame>, bool> finish(const LedFrame& target_frame, const PaletteKey& target_key);

  AmbientLinkState& link_;
  std::shared_ptr<Clock> clock_;
  std::optional<PaletteKey> _ambient_palette_target_key;
  std::optional<Transition> _ambient_palette_transition;
};

}  // namespace brilvane
