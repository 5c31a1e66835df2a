#pragma once
// The colours of the music frame: a hue and a saturation per pixel for the style, and the
// hexcone HSV to RGB conversion that turns them into full-value colours. Pure functions; any thread.
#include <array>
#include <span>
#include <vector>

namespace brilvane {

// One colour with channels in 0..1 (R, G, B), in double precision.
using UnitRgb = std::array<double, 3>;

// The default base colour of the music styles, in 8-bit channels.
inline constexpr std::array<float, 3> MUSIC_DEFAULT_BASE_COLOR{90.0f, 205.0f, 255.0f};

struct HueSaturation {
  double hue = 0.0;         // fraction of a turn, [0, 1)
  double saturation = 0.0;  // (largest - smallest) / largest
};

// Hexcone RGB to HSV of one colour, value dropped. Equal channels, and a colour whose largest
// channel is not above zero, give hue and saturation 0.
HueSaturation hue_saturation_of(const std::array<float, 3>& rgb);

// Element-wise hexcone HSV to RGB; `h` in turns (any real, wrapped), `s` and `v` unclipped.
// The three spans have one length N; the result has N colours. A non-finite hue counts as 0.
std::vector<UnitRgb> hsv_frame_to_rgb(std::span<const float> h, std::span<const float> s, std::span<const float> v);

// What the hue stage needs of the frame.
struct MusicHueInput {
  bool spectrum_path = true;             // style "spectrum" or no colour entry
  std::array<float, 3> base{};           // base colour / 255 (base-colour path only)
  double rhythm_hue = 0.0;               // the colour phase, [0, 1)
  double env = 0.0;                      // rhythm envelope, [0, 1]
  double beat_strength = 0.0;            // [0, 1]
  double phase = 0.0;                    // clock reading, seconds
};

struct MusicHue {
  std::vector<float> hue;  // per pixel, [0, 1)
  std::vector<float> sat;  // per pixel, all equal
};

// Hue and saturation of every pixel from its colour position along the gradient.
MusicHue music_hue(std::span<const float> color_pos, const MusicHueInput& in);

}  // namespace brilvane
