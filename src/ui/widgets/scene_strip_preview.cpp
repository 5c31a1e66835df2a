#include "ui/widgets/scene_strip_preview.h"

#include <QPainter>
#include <algorithm>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"

namespace brilvane {

QRect strip_box(QSize size) { return QRect(QPoint(0, 0), size).adjusted(3, 3, -3, -3); }

std::vector<StripDot> strip_dot_layout(const QRect& box, size_t count) {
  std::vector<StripDot> dots;
  if (count == 0) return dots;
  const double n = static_cast<double>(count);
  const double gap = 2.0;
  const double avail_w = std::max(10.0, box.width() - (n - 1.0) * gap - 12.0);
  const double led_w = std::max(3.0, avail_w / n);
  const double led_h = std::min(20.0, std::max(9.0, box.height() - 20.0));
  const double y = box.center().y() - led_h / 2.0;
  double x = box.x() + 6.0;
  dots.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    dots.push_back({QRect(truncate_to_int(x - 1), truncate_to_int(y - 2), truncate_to_int(led_w + 2),
                          truncate_to_int(led_h + 4)),
                    QRect(truncate_to_int(x), truncate_to_int(y), truncate_to_int(led_w), truncate_to_int(led_h))});
    x += led_w + gap;  // kept in floating point; only the drawing truncates
  }
  return dots;
}

SceneStripPreview::SceneStripPreview(QWidget* parent)
    : LedFramePreview(LedFrame(SCENE_STRIP_INITIAL_LEDS, SCENE_STRIP_INITIAL_COLOR), SCENE_STRIP_MIN_HEIGHT,
                      parent) {}

namespace {

constexpr uint32_t GLOW_ALPHA = 60;
constexpr uint32_t DOT_ALPHA = 230;

// A white rounded rectangle of `size` (logical pixels) over transparency, in device pixels.
QImage rounded_shape(QSize size, double radius, qreal ratio) {
  QImage shape((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  shape.fill(Qt::transparent);
  QPainter painter(&shape);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(ratio, ratio);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
  return shape;
}

// The four 8-bit channels of `pixel` each times `factor` / 255, rounded; two channels at a time.
inline uint32_t times_fraction(uint32_t pixel, uint32_t factor) {
  uint32_t even = (pixel & 0xff00ffu) * factor;
  even = ((even + ((even >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  uint32_t odd = ((pixel >> 8) & 0xff00ffu) * factor;
  odd = (odd + ((odd >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return odd | even;
}

// Blends `colour` at `alpha` through the coverage of `shape` into `canvas` at `at` (source over,
// premultiplied), clipped to the canvas.
void tint_into(QImage& canvas, const QImage& shape, QPoint at, const Rgb& colour, uint32_t alpha) {
  const uint32_t opaque = qRgb(colour.r, colour.g, colour.b);
  const QRect area = QRect(at, shape.size()) & canvas.rect();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
    const auto* cover = reinterpret_cast<const QRgb*>(shape.constScanLine(y - at.y()));
    for (int x = area.left(); x <= area.right(); ++x) {
      const uint32_t a = (qAlpha(cover[x - at.x()]) * alpha + 127) / 255;
      if (a != 0) row[x] = times_fraction(opaque, a) + times_fraction(row[x], 255 - a);
    }
  }
}

}  // namespace

void SceneStripPreview::prepare_shapes(size_t count) {
  const qreal ratio = devicePixelRatioF();
  const QSize device = (QSizeF(size()) * ratio).toSize();
  if (box_.size() == device && prepared_count_ == count && box_.devicePixelRatio() == ratio) return;
  box_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
  box_.setDevicePixelRatio(ratio);
  box_.fill(Qt::transparent);
  {
    QPainter painter(&box_);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(170, 205, 255, 70), 1.0));
    painter.setBrush(QColor(12, 20, 42, 220));
    painter.drawRoundedRect(strip_box(size()), 10, 10);
  }
  canvas_ = box_;
  canvas_.detach();
  const std::vector<StripDot> dots = strip_dot_layout(strip_box(size()), count);
  glow_at_.clear();
  dot_at_.clear();
  // Every dot has the same size (the layout cuts each to whole pixels), so one shape serves all.
  if (!dots.empty()) {
    glow_ = rounded_shape(dots[0].glow.size(), 4, ratio);
    dot_ = rounded_shape(dots[0].dot.size(), 3, ratio);
  }
  for (const StripDot& dot : dots) {
    glow_at_.push_back((QPointF(dot.glow.topLeft()) * ratio).toPoint());
    dot_at_.push_back((QPointF(dot.dot.topLeft()) * ratio).toPoint());
  }
  prepared_count_ = count;
}

void SceneStripPreview::paintEvent(QPaintEvent*) {
  run_guarded("strip preview paint", [&] {
    const LedFrame& leds = frame();
    prepare_shapes(leds.size());
    std::copy_n(box_.constBits(), box_.sizeInBytes(), canvas_.bits());
    for (size_t i = 0; i < glow_at_.size(); ++i) {  // glow, dot, glow, dot along the strip
      tint_into(canvas_, glow_, glow_at_[i], leds[i], GLOW_ALPHA);
      tint_into(canvas_, dot_, dot_at_[i], leds[i], DOT_ALPHA);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
  });
}

}  // namespace brilvane
