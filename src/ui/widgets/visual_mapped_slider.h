#pragma once
// A horizontal slider that paints its own box, track, filled part and handle, and maps values onto
// that painted track: the handle sits exactly where the value is drawn, a left press jumps the
// value to the pointer and a left drag keeps it under the pointer (clamped to the track's ends).
// Range, steps, keyboard and wheel input, value signals and tracking stay QSlider's own.
// The geometry is horizontal whatever orientation the base slider was given. GUI thread only.
#include <QSlider>

namespace brilvane {

// The painted track's two ends in widget x: `visual_margin` in from either edge, at least one
// pixel long however narrow the widget.
struct SliderTrack {
  int left = 0;
  int right = 1;
};

SliderTrack slider_track(int widget_width, int visual_margin);

// The x of `value` on the track (nearest pixel, halves to even); a range of one value sits at the
// left end (the right end when inverted).
int slider_value_to_x(const SliderTrack& track, int minimum, int maximum, int value, bool inverted);

// The value under `x`: x is clamped onto the track, the ratio along it scales the range and the
// result is rounded (halves to even) and kept within minimum..maximum.
int slider_value_at_x(const SliderTrack& track, int minimum, int maximum, int x, bool inverted);

class VisualMappedSlider : public QSlider {
 public:
  // The margin is raised to at least 2, the radius to at least 4 and the minimum height (applied
  // to the widget, not kept) to at least 18. Mouse tracking is on.
  explicit VisualMappedSlider(Qt::Orientation orientation, QWidget* parent = nullptr, int visual_margin = 20,
                              int handle_radius = 10, int min_height = 34);

  int visual_margin() const { return _visual_margin; }
  int handle_radius() const { return _handle_radius; }

 protected:
  // Left button: the value jumps to the pointer, then the slider is pressed (sliderPressed).
  // Other buttons: QSlider's handling.
  void mousePressEvent(QMouseEvent* event) override;
  // With the left button held the value follows the pointer; otherwise QSlider's handling.
  void mouseMoveEvent(QMouseEvent* event) override;
  // Releasing the left button ends the press (sliderReleased, once); otherwise QSlider's handling.
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The same picture enabled or disabled, focused or hovered; no style drawing at all.
  void paintEvent(QPaintEvent* event) override;

 private:
  int _event_x(const QMouseEvent* event) const;
  SliderTrack _track_bounds() const;
  int _value_to_x() const;
  void _set_value_from_x(int x);

  int _visual_margin = 20;
  int _handle_radius = 10;
};

}  // namespace brilvane
