#pragma once
// The controller box of an install-position icon: a small dark box marked "LED" with a short cable
// stub at each end, centred on the strip's start and lying along the strip's first stretch. Sizes
// are units of the icons' design canvas. GUI thread for the painting; the geometry is a pure
// function.
#include <QLineF>
#include <QPointF>
#include <QRect>
#include <array>

class QPainter;

namespace brilvane {

struct ControllerGlyph {
  bool horizontal = true;  // the first stretch runs at least as far across as down
  QRect box;               // 28 x 13 across, 13 x 28 upright
  QRect inner;             // the box shrunk by 3 on every side
  // Where the mark is drawn: `inner` for the horizontal box; for the upright one the rectangle in
  // the coordinates turned a quarter counter-clockwise about inner's centre, (-11, -4, 22, 7).
  QRect mark;
  std::array<QLineF, 2> cable_stubs;  // 5 long, outwards from the box's two ends on its centre line
};

// The glyph centred on `center` (the box's corner rounded to the nearest unit, halves to even) for
// a strip that goes on towards `next_point`.
ControllerGlyph controller_glyph(QPointF center, QPointF next_point);

// Paints the glyph; the painter's pen, brush, font and transform are as before when it returns.
void _draw_controller(QPainter& p, QPointF center, QPointF next_point);

}  // namespace brilvane
