#pragma once
// The first stages of the music frame: the band levels resampled onto the 38 pixels, and the
// rhythm followers that run from frame to frame (envelope, peak, beat strength, colour phase).
//
// Every constant applies per rendered frame. Thread use: one renderer thread.
#include <span>
#include <vector>

namespace brilvane {

// Band levels (lowest first) as 38 pixel values in 0..1: clamped (NaN and -inf as 0, +inf as 1),
// interpolated onto the pixels and blurred with a 7-tap kernel. No bands give 38 zeros.
std::vector<float> spectrum_to_pixels(std::span<const float> bands);

// What one frame of the followers hands on.
struct RhythmFrame {
  double raw_peak = 0.0;       // largest pixel value
  double env = 0.0;            // blended envelope, 0..1
  double beat_strength = 0.0;  // 0..1
};

// The rhythm state kept across frames; starts at rest and is never reset.
class MusicRhythm {
 public:
  // Advances the envelope, the peak and the colour phase by one frame of `raw` (38 values).
  // `boost` 0.5..3.0, `contrast` 0.6..2.5, `decay` 0.5..0.96, all finite.
  RhythmFrame advance(std::span<const float> raw, double boost, double contrast, double decay);

  double envelope() const { return envelope_; }
  double peak() const { return peak_; }
  double color_phase() const { return color_phase_; }  // [0, 1)

 private:
  double envelope_ = 0.0;
  double peak_ = 0.0;
  double color_phase_ = 0.0;
};

// The factor by which the peak decays per frame; bounded below 1 so that the peak always falls
// in silence, even at the slowest decay.
double peak_decay_factor(double decay);

}  // namespace brilvane
