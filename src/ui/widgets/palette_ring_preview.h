#pragma once
// One LED frame shown as twenty lights round a screen outline on a dark panel: six along the top,
// four down the right, six along the bottom and four up the left, numbered clockwise from the
// top-left light. The lights sample the frame evenly whatever its length: light 0 shows its first
// LED and light 19 its last. GUI thread only.
#include <QRect>
#include <array>
#include <cstddef>
#include <optional>

#include "ui/widgets/led_frame_preview.h"

namespace brilvane {

inline constexpr int RING_PREVIEW_MIN_HEIGHT = 138;
inline constexpr int RING_LIGHT_COUNT = 20;
inline constexpr Rgb RING_PREVIEW_INITIAL_COLOR{74, 98, 180};
inline constexpr int RING_PREVIEW_INITIAL_LEDS = 60;
// Shown by a light when there is no LED to sample.
inline constexpr Rgb RING_PREVIEW_FALLBACK_COLOR{48, 70, 110};

struct RingLayout {
  QRect panel;
  std::array<QRect, RING_LIGHT_COUNT> lights;  // clockwise from the top-left light
  std::array<QRect, 4> corner_marks;           // top left, top right, bottom left, bottom right
  QRect screen;
};

// Where everything of a ring widget of `size` goes. The rows start at the left and the columns
// at the top whatever the size; only the right column and the bottom row follow the far edges.
RingLayout ring_layout(QSize size);

// The frame row light `idx` of `total` shows in a frame of `rows` LEDs: the even spread rounded
// to the nearest row (halves to even) and clamped onto the frame; none when there is no row.
std::optional<size_t> ring_sample_row(int idx, int total, size_t rows);

class PaletteRingPreview : public LedFramePreview {
 public:
  // Starts with 60 LEDs of a soft blue; minimum height 138.
  explicit PaletteRingPreview(QWidget* parent = nullptr);

  // The colour light `idx` of `total` shows.
  Rgb _sample_color(int idx, int total) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brilvane
