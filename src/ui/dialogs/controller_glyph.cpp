/*
 * Computes and paints the small controller box with its two cable stubs. The geometry is worked
 * out first without a painter, choosing a lying or an upright box by the direction of the next
 * point; the painting then follows it in layers, from the box up to the stubs.
 */
#include "ui/dialogs/controller_glyph.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <cmath>

#include "ui/widgets/pixel_math.h"

namespace brilvane {
namespace {

constexpr int BOX_LENGTH = 28;
constexpr int BOX_THICKNESS = 13;
constexpr int INNER_INSET = 3;
constexpr int STUB_LENGTH = 5;

QPen cable_pen() {
  QPen pen(QColor(40, 44, 52), 3);
  pen.setStyle(Qt::SolidLine);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

}  // namespace

ControllerGlyph controller_glyph(QPointF center, QPointF next_point) {
  ControllerGlyph glyph;
  const double dx = next_point.x() - center.x(), dy = next_point.y() - center.y();
  // Ties count as horizontal, and so does a next point equal to the centre.
  glyph.horizontal = std::abs(dx) >= std::abs(dy);
  const int width = glyph.horizontal ? BOX_LENGTH : BOX_THICKNESS;
  const int height = glyph.horizontal ? BOX_THICKNESS : BOX_LENGTH;
  // For a lying box centred on (100, 50), left is 100 - 14 = 86, and top is 43.5, rounded to the
  // even 44.
  const int left = round_half_even(center.x() - width / 2.0);
  const int top = round_half_even(center.y() - height / 2.0);
  glyph.box = QRect(left, top, width, height);
  glyph.inner = glyph.box.adjusted(INNER_INSET, INNER_INSET, -INNER_INSET, -INNER_INSET);
  if (glyph.horizontal) {
    glyph.mark = glyph.inner;
    const double cy = glyph.box.center().y();
    // QRect::right() is left + width - 1, so with left 86 the second stub starts at 113, on the
    // box's last column.
    glyph.cable_stubs = {QLineF(left - STUB_LENGTH, cy, left, cy),
                         QLineF(glyph.box.right(), cy, glyph.box.right() + STUB_LENGTH, cy)};
  } else {
    const int inner_w = glyph.inner.width(), inner_h = glyph.inner.height();
    // Width and height swap because the painter is turned when this is drawn. Flooring makes -7 /
    // 2 into -4, where plain integer division would give -3.
    glyph.mark = QRect(floor_div(-inner_h, 2), floor_div(-inner_w, 2), inner_h, inner_w);
    const double cx = glyph.box.center().x();
    glyph.cable_stubs = {QLineF(cx, top - STUB_LENGTH, cx, top),
                         QLineF(cx, glyph.box.bottom(), cx, glyph.box.bottom() + STUB_LENGTH)};
  }
  return glyph;
}

void _draw_controller(QPainter& p, QPointF center, QPointF next_point) {
  const ControllerGlyph glyph = controller_glyph(center, next_point);
  p.save();
  p.setPen(QPen(QColor(88, 96, 108), 1));
  p.setBrush(QColor(10, 12, 16, 245));
  p.drawRoundedRect(glyph.box, 4, 4);
  p.setPen(QPen(QColor(64, 72, 84), 1));
  p.setBrush(QColor(22, 26, 34, 245));
  p.drawRoundedRect(glyph.inner, 2, 2);

  p.setPen(QColor(158, 184, 210));
  QFont mark_font("Arial", 4);
  mark_font.setBold(true);
  p.setFont(mark_font);
  if (glyph.horizontal) {
    p.drawText(glyph.mark, Qt::AlignCenter, QStringLiteral("LED"));
  } else {
    // The mark reads from bottom to top along the upright box.
    const QTransform before = p.transform();
    // Moving the origin first makes the turn go round inner's centre. The old transform returns
    // before the stubs, which are in unturned coordinates.
    p.translate(glyph.inner.center());
    p.rotate(-90);
    p.drawText(glyph.mark, Qt::AlignCenter, QStringLiteral("LED"));
    p.setTransform(before);
  }
  p.setPen(cable_pen());
  for (const QLineF& stub : glyph.cable_stubs) p.drawLine(stub);
  p.restore();
}

}  // namespace brilvane
