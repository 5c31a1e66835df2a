#pragma once
// One LED frame shown as a horizontal row of small rounded dots, each with a soft glow, inside a
// dark rounded box; as many dots as the frame has LEDs. The music, palette and scene pages each
// show one, repainted with every frame of the shown page's animation, so the shapes (the box, and
// the one dot and glow shape every LED shares) are drawn once per size and LED count and each
// paint only tints them with the frame's colours. What its parent paints under it (the preview
// card's background) is taken once, after the widget has settled in place, and the widget then
// paints opaquely, so a frame repaints this widget alone and none of the cards and pages behind
// it. Under a parent that is not opaque there, it stays see-through. GUI thread only.
#include <QImage>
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
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Draws the box and the two shapes for the widget's size, pixel ratio and LED count.
  void prepare_shapes(size_t count);
  // Forgets what lies under the widget and paints see-through until it is taken again.
  void forget_backdrop();
  // Takes the parent's painting under the widget; when it is opaque, the widget paints opaquely.
  void take_backdrop();

  enum class Backdrop { unknown, queued, see_through, taken };
  Backdrop backdrop_state_ = Backdrop::unknown;
  QImage backdrop_;  // the parent's painting under the widget, once taken
  QImage box_;       // the box over the backdrop (or transparency), in device pixels
  QImage canvas_;    // the box with the dots blended in, composed afresh where each paint asks
  std::vector<QPoint> led_at_;      // where each LED's picture goes, in device pixels
  std::vector<QImage> led_shapes_;  // each LED's glow and dot coverage (most share one picture)
  size_t prepared_count_ = 0;
};

}  // namespace brilvane
