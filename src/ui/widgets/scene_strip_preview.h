#pragma once
// One LED frame shown as a horizontal row of small rounded dots, each with a soft glow, inside a
// dark rounded box; as many dots as the frame has LEDs, laid out afresh for every paint. The
// music, palette and scene pages each show one. GUI thread only.
#include <QRect>
#include <vector>

#include "ui/widgets/led_frame_preview.h"

namespace brilvane {

inline constexpr int SCENE_STRIP_MIN_HEIGHT = 52;
inline constexpr Rgb SCENE_STRIP_INITIAL_COLOR{40, 70, 140};
inline constexpr int SCENE_STRIP_INITIAL_LEDS = 60;

struct StripDot {
  QRect glow;
  QRect dot;
};

// The dark box of a strip widget of `size`: its rectangle inset 3 pixels on every side.
QRect strip_box(QSize size);

// The `count` dots inside `box`, left to right. Dots never shrink below 3 pixels nor wrap: with
// many LEDs the row runs past the box's right end.
std::vector<StripDot> strip_dot_layout(const QRect& box, size_t count);

class SceneStripPreview : public LedFramePreview {
 public:
  // Starts with 60 LEDs of a dark blue; minimum height 52.
  explicit SceneStripPreview(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace brilvane
