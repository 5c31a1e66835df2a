#pragma once
// The frame types that flow between capture, audio analysis, rendering and output.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brilvane {

// One LED colour, 8 bits per channel, in red-green-blue order.
struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// N LED colours in strip order. An ambient frame is an LedFrame of 38 logical pixels in the
// mapper's order (right side bottom to top, top right to left, left side top to bottom, bottom
// left to right).
using LedFrame = std::vector<Rgb>;

// A captured screen image: `height` rows of `width` RGB pixels, row 0 at the top, tightly packed
// (3 bytes per pixel, no row padding).
struct ScreenFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* pixel(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
  uint8_t* pixel(int x, int y) {
    return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
};

// Band levels between 0 and 1 from the audio analyser, lowest band first (32 bands).
using BandSpectrum = std::vector<float>;

}  // namespace brilvane
