#include "ui/widgets/tinted_shape.h"

#include <QPainter>

namespace brilvane {
namespace {

// The four 8-bit channels of `pixel` each times `factor` / 255, rounded; two channels at a time.
inline uint32_t times_fraction(uint32_t pixel, uint32_t factor) {
  uint32_t even = (pixel & 0xff00ffu) * factor;
  even = ((even + ((even >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  uint32_t odd = ((pixel >> 8) & 0xff00ffu) * factor;
  odd = (odd + ((odd >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return odd | even;
}

}  // namespace

CoverageShape coverage_of(const QRect& bounds, qreal ratio, const std::function<void(QPainter&)>& draw) {
  const QRect device((QPointF(bounds.topLeft()) * ratio).toPoint(), (QSizeF(bounds.size()) * ratio).toSize());
  CoverageShape shape{QImage(device.size(), QImage::Format_ARGB32_Premultiplied), device.topLeft()};
  shape.coverage.fill(Qt::transparent);
  QPainter painter(&shape.coverage);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(-device.topLeft());
  painter.scale(ratio, ratio);
  draw(painter);
  return shape;
}

void tint_into(QImage& canvas, const QImage& shape, QPoint at, QRgb colour, uint32_t alpha) {
  const uint32_t opaque = colour | 0xff000000u;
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

}  // namespace brilvane
