/*
 * Converts between slider values and pixels on a painted track, and builds mouse handling and
 * painting on that conversion. Press and drag turn the pointer's x into a value and hand it to
 * QSlider, which keeps the value; painting reads it back and turns it into the handle's x. Both
 * directions take the track from the widget's current width, so nothing needs refreshing after a
 * resize.
 */
#include "ui/widgets/visual_mapped_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"

namespace brilvane {

SliderTrack slider_track(int widget_width, int visual_margin) {
  const int left = visual_margin;
  // A widget 30 wide with margin 20 would put the right end at 10, left of the start; it becomes
  // 21 instead.
  return {left, std::max(left + 1, widget_width - visual_margin)};
}

int slider_value_to_x(const SliderTrack& track, int minimum, int maximum, int value, bool inverted) {
  // 64-bit differences: a full int range must not overflow.
  const double span = static_cast<double>(std::max<int64_t>(1, int64_t{maximum} - minimum));
  // On a track from 20 to 180, value 25 of 0..100 gives 0.25 and x 60; inverted, 0.75 and x 140.
  double ratio = static_cast<double>(int64_t{value} - minimum) / span;
  if (inverted) ratio = 1.0 - ratio;
  return round_half_even(track.left + (track.right - track.left) * ratio);
}

int slider_value_at_x(const SliderTrack& track, int minimum, int maximum, int x, bool inverted) {
  const int clamped = std::max(track.left, std::min(track.right, x));
  double ratio = static_cast<double>(clamped - track.left) / std::max(1, track.right - track.left);
  if (inverted) ratio = 1.0 - ratio;
  // The inverse of slider_value_to_x only up to rounding: on a track from 20 to 180 with range
  // 0..10, x 61 gives 2.56, so value 3, whose handle is drawn at 68.
  const int64_t value = minimum + int64_t{round_half_even(ratio * static_cast<double>(int64_t{maximum} - minimum))};
  return static_cast<int>(std::max<int64_t>(minimum, std::min<int64_t>(maximum, value)));
}

VisualMappedSlider::VisualMappedSlider(Qt::Orientation orientation, QWidget* parent, int visual_margin,
                                       int handle_radius, int min_height)
    : QSlider(orientation, parent),
      _visual_margin(std::max(2, visual_margin)),
      _handle_radius(std::max(4, handle_radius)) {
  setMouseTracking(true);
  setMinimumHeight(std::max(18, min_height));
}

int VisualMappedSlider::_event_x(const QMouseEvent* event) const { return round_half_even(event->position().x()); }

SliderTrack VisualMappedSlider::_track_bounds() const { return slider_track(width(), _visual_margin); }

int VisualMappedSlider::_value_to_x() const {
  return slider_value_to_x(_track_bounds(), minimum(), maximum(), value(), invertedAppearance());
}

void VisualMappedSlider::_set_value_from_x(int x) {
  // With tracking on, moving the position already commits the value (and says nothing when it is
  // unchanged); with tracking off, setValue commits it.
  setSliderPosition(slider_value_at_x(_track_bounds(), minimum(), maximum(), x, invertedAppearance()));
  setValue(sliderPosition());
}

void VisualMappedSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QSlider::mousePressEvent(event);
    return;
  }
  run_guarded("slider press", [&] {
    // The value is set before the slider goes down, so a slot on sliderPressed already reads the
    // new one, and sliderMoved, which Qt sends only while the slider is down, stays silent for the
    // jump.
    _set_value_from_x(_event_x(event));
    setSliderDown(true);
  });
  event->accept();
}

void VisualMappedSlider::mouseMoveEvent(QMouseEvent* event) {
  // In a move event button() is Qt::NoButton, so the held buttons are tested; plain hovering
  // arrives here too, as mouse tracking is on.
  if (!(event->buttons() & Qt::LeftButton)) {
    QSlider::mouseMoveEvent(event);
    return;
  }
  run_guarded("slider drag", [&] { _set_value_from_x(_event_x(event)); });
  event->accept();
}

void VisualMappedSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isSliderDown()) {
    QSlider::mouseReleaseEvent(event);
    return;
  }
  run_guarded("slider release", [&] { setSliderDown(false); });
  event->accept();
}

void VisualMappedSlider::paintEvent(QPaintEvent*) {
  run_guarded("slider paint", [&] {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    painter.setPen(QPen(QColor(255, 255, 255, 48), 1));
    painter.setBrush(QColor(255, 255, 255, 30));
    // One pixel short on the right and bottom, so that the outline there is not cut off by the
    // widget's edge.
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 10, 10);

    const SliderTrack track = _track_bounds();
    const int cy = height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(148, 172, 214, 132));
    painter.drawRoundedRect(QRect(track.left, cy - 2, std::max(1, track.right - track.left), 4), 2, 2);

    // The filled part always runs from the track's left end to the handle, inverted or not.
    const int handle_x = _value_to_x();
    const int active_left = std::min(track.left, handle_x);
    const int active_right = std::max(track.left, handle_x);
    painter.setBrush(QColor(42, 164, 255, 235));
    // With the handle on the left end the width would be 0; the one pixel drawn instead lies under
    // the handle.
    painter.drawRoundedRect(QRect(active_left, cy - 2, std::max(1, active_right - active_left), 4), 2, 2);

    painter.setPen(QPen(QColor(29, 146, 236, 242), 2));
    painter.setBrush(QColor(245, 251, 255));
    // Painted last to cover the end of the filled part. The pen adds one pixel outside the radius,
    // so the margin has to be at least the radius plus 1 for the whole handle to show at either
    // end.
    painter.drawEllipse(QPointF(handle_x, cy), _handle_radius, _handle_radius);
  });
}

}  // namespace brilvane
