// Screen-border sampling of EffectEngine: the outer ring of the captured image, laid out once
// clockwise from the top-left corner, sampled at evenly spaced positions.
#include "engine/effect_engine.h"

#include "engine/effects/float_math.h"

namespace brilvane {

namespace {

// The pixel at `pos` of the border ring of a w x h image (w, h >= 2): top row left to right,
// right column downwards, bottom row right to left, left column upwards without the corners.
const uint8_t* ring_pixel(const ScreenFrame& frame, int pos) {
  const int w = frame.width;
  const int h = frame.height;
  if (pos < w) return frame.pixel(pos, 0);
  pos -= w;
  if (pos < h - 1) return frame.pixel(w - 1, 1 + pos);
  pos -= h - 1;
  if (pos < w - 1) return frame.pixel(w - 2 - pos, h - 1);
  pos -= w - 1;
  return frame.pixel(0, h - 2 - pos);
}

bool usable(const ScreenFrame& frame) {
  if (frame.width < 2 || frame.height < 2) return false;
  const size_t needed = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 3;
  return frame.rgb.size() >= needed;
}

}  // namespace

LedFrame EffectEngine::_render_screen(int total_leds, const ScreenFrame* screen_data) {
  LedFrame out(static_cast<size_t>(std::max(0, total_leds)));
  if (screen_data == nullptr || out.empty() || !usable(*screen_data)) return out;
  const ScreenFrame& frame = *screen_data;
  const int edge_len = 2 * (frame.width + frame.height) - 4;
  const std::vector<int32_t> positions = effects::evenly_spaced_floor(0.0, edge_len - 1, total_leds);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* px = ring_pixel(frame, positions[i]);
    out[i] = Rgb{px[0], px[1], px[2]};
  }
  return out;
}

}  // namespace brilvane
