#include "ui/widgets/scene_strip_preview.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <map>
#include <utility>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"
#include "ui/widgets/tinted_shape.h"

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
  return coverage_of(QRect(QPoint(0, 0), size), ratio, [&](QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
  }).coverage;
}

// The coverage of a dot at `dot_alpha` over its glow at `glow_alpha`, the dot at `dot_offset` in
// the glow's picture: what blending the glow and then the dot in one colour covers.
QImage led_shape(const QImage& glow, const QImage& dot, QPoint dot_offset) {
  QImage shape(glow.size(), QImage::Format_ARGB32_Premultiplied);
  const QRect dot_area = QRect(dot_offset, dot.size()) & shape.rect();
  for (int y = 0; y < shape.height(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(shape.scanLine(y));
    const auto* glow_row = reinterpret_cast<const QRgb*>(glow.constScanLine(y));
    for (int x = 0; x < shape.width(); ++x) {
      const uint32_t g = (qAlpha(glow_row[x]) * GLOW_ALPHA + 127) / 255;
      uint32_t d = 0;
      if (dot_area.contains(x, y)) {
        const auto* dot_row = reinterpret_cast<const QRgb*>(dot.constScanLine(y - dot_offset.y()));
        d = (qAlpha(dot_row[x - dot_offset.x()]) * DOT_ALPHA + 127) / 255;
      }
      const uint32_t a = g + d - (g * d + 127) / 255;
      out[x] = qRgba(a, a, a, a);
    }
  }
  return shape;
}

}  // namespace

void SceneStripPreview::moveEvent(QMoveEvent* event) {
  forget_backdrop();
  LedFramePreview::moveEvent(event);
}

void SceneStripPreview::resizeEvent(QResizeEvent* event) {
  forget_backdrop();
  LedFramePreview::resizeEvent(event);
}

void SceneStripPreview::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::StyleChange) forget_backdrop();
  LedFramePreview::changeEvent(event);
}

void SceneStripPreview::forget_backdrop() {
  if (backdrop_state_ == Backdrop::queued) return;  // the queued take sees the new place
  backdrop_state_ = Backdrop::unknown;
  if (backdrop_.isNull()) return;
  backdrop_ = QImage();
  box_ = QImage();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SceneStripPreview::take_backdrop() {
  backdrop_state_ = Backdrop::unknown;
  QWidget* parent = parentWidget();
  if (!parent || !isVisible()) return;
  const qreal ratio = devicePixelRatioF();
  QImage under((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  under.setDevicePixelRatio(ratio);
  under.fill(Qt::transparent);
  // The parent alone, without its children: this widget is one of them.
  parent->render(&under, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
  for (int y = 0; y < under.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(under.constScanLine(y));
    if (!std::all_of(row, row + under.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; })) {
      backdrop_state_ = Backdrop::see_through;
      return;
    }
  }
  backdrop_state_ = Backdrop::taken;
  backdrop_ = std::move(under);
  box_ = QImage();
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  update();
}

void SceneStripPreview::prepare_shapes(size_t count) {
  const qreal ratio = devicePixelRatioF();
  const QSize device = (QSizeF(size()) * ratio).toSize();
  if (!box_.isNull() && box_.size() == device && prepared_count_ == count && box_.devicePixelRatio() == ratio)
    return;
  if (!backdrop_.isNull() && (backdrop_.size() != device || backdrop_.devicePixelRatio() != ratio)) forget_backdrop();
  if (backdrop_.isNull()) {
    box_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    box_.setDevicePixelRatio(ratio);
    box_.fill(Qt::transparent);
  } else {
    box_ = backdrop_.copy();
  }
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
  led_at_.clear();
  led_shapes_.clear();
  // Every dot has the same size (the layout cuts each to whole pixels), so one glow and one dot
  // shape serve all; an LED's picture is its dot over its glow, blended in one pass.
  std::map<std::pair<int, int>, QImage> by_dot_offset;
  if (!dots.empty()) {
    const QImage glow = rounded_shape(dots[0].glow.size(), 4, ratio);
    const QImage dot = rounded_shape(dots[0].dot.size(), 3, ratio);
    for (const StripDot& led : dots) {
      const QPoint glow_at = (QPointF(led.glow.topLeft()) * ratio).toPoint();
      const QPoint dot_offset = (QPointF(led.dot.topLeft()) * ratio).toPoint() - glow_at;
      QImage& shape = by_dot_offset[{dot_offset.x(), dot_offset.y()}];
      if (shape.isNull()) shape = led_shape(glow, dot, dot_offset);
      led_at_.push_back(glow_at);
      led_shapes_.push_back(shape);
    }
  }
  prepared_count_ = count;
}

void SceneStripPreview::paintEvent(QPaintEvent* event) {
  run_guarded("strip preview paint", [&] {
    const LedFrame& leds = frame();
    prepare_shapes(leds.size());
    if (backdrop_state_ == Backdrop::unknown) {
      // Taken once the widget has settled, outside any paint.
      backdrop_state_ = Backdrop::queued;
      QTimer::singleShot(0, this, [this] { run_guarded("strip preview backdrop", [this] { take_backdrop(); }); });
    }
    // Only the part asked for is composed: the box under it restored, then every LED that reaches
    // into it tinted, left to right, since each LED's glow lies over its left neighbour.
    const qreal ratio = canvas_.devicePixelRatio();
    const QRect area =
        QRectF(QPointF(event->rect().topLeft()) * ratio, QSizeF(event->rect().size()) * ratio).toAlignedRect() &
        canvas_.rect();
    if (area.isEmpty()) return;
    const qsizetype row_bytes = static_cast<qsizetype>(area.width()) * 4;
    for (int y = area.top(); y <= area.bottom(); ++y)
      std::copy_n(box_.constScanLine(y) + area.left() * 4, row_bytes, canvas_.scanLine(y) + area.left() * 4);
    for (size_t i = 0; i < led_at_.size(); ++i) {
      if (!area.intersects(QRect(led_at_[i], led_shapes_[i].size()))) continue;
      tint_into(canvas_, led_shapes_[i], led_at_[i], qRgb(leds[i].r, leds[i].g, leds[i].b), 255, area);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
  });
}

}  // namespace brilvane
