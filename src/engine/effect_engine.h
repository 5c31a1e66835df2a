#pragma once
// EffectEngine: the one entry through which every generated LED frame is made. A call names a
// mode, the number of LEDs and the inputs that mode may need; the engine derives the effect time
// from its own start and the speed, runs the mode's renderer and finishes the result into an
// LedFrame (brightness applied, clamped to 0..255, truncated to 8 bits).
//
// Thread safety: render() is const and may run on the output loop and the GUI thread at once;
// the only state is the start time and the clock, both fixed at construction.
#include <array>
#include <functional>
#include <string_view>

#include "engine/effects/mode_params.h"
#include "models/frames.h"

namespace brilvane {

using effects::ModeParams;

class EffectEngine {
 public:
  // Reads the clock in seconds; must be monotonic and safe to call from any thread.
  using Clock = std::function<double()>;

  // Effect time counts from construction on the steady clock.
  EffectEngine();
  // Effect time counts from construction on `clock` (tests inject a fake one).
  explicit EffectEngine(Clock clock);

  // Modes: "solid", "breathing", "wave", "meteor", "screen"; any other name (exact, case-sensitive
  // match) renders the rainbow. Only "wave" sees `audio_data` and only "screen" `screen_data`
  // (null: none). An absent or empty `mode_params` gives the mode's defaults; unreadable values
  // take their key's default, so stored parameters never make this throw. A non-finite speed or
  // brightness counts as 1.0; `solid_color` components are clamped to 0..255.
  // Returns max(0, total_leds) rows.
  LedFrame render(std::string_view mode, int total_leds, const ScreenFrame* screen_data,
                  const BandSpectrum* audio_data, const ModeParams* mode_params = nullptr, double speed = 1.0,
                  double brightness = 1.0, std::array<int, 3> solid_color = {255, 0, 0}) const;

 private:
  // Effect time at speed 1: seconds since construction.
  double elapsed() const;

  static LedFrame _render_solid(int total_leds, std::array<int, 3> solid_color);
  // The border of the screen image, clockwise from the top-left corner, sampled at evenly spaced
  // positions. No image, or one smaller than 2x2 or shorter than its stated size, gives black.
  static LedFrame _render_screen(int total_leds, const ScreenFrame* screen_data);

  Clock clock_;
  double _started;
};

}  // namespace brilvane
