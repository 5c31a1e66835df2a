#pragma once
// Shapes drawn once as white coverage over transparency and blended in a new colour at each paint,
// for previews that repaint the same shapes many times a second. Blending by hand keeps those
// paints on the GUI thread: Qt's raster engine hands every large translucent fill to its thread
// pool, which costs more in thread wake-ups than the fill itself.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <functional>

class QPainter;

namespace brilvane {

// A shape's coverage (in the alpha of white pixels) and where it goes, both in device pixels.
struct CoverageShape {
  QImage coverage;
  QPoint at;
};

// The coverage of what `draw` paints in white, antialiased, within `bounds` (logical pixels) at
// pixel `ratio`. `draw` paints in logical coordinates of the whole canvas.
CoverageShape coverage_of(const QRect& bounds, qreal ratio, const std::function<void(QPainter&)>& draw);

// Blends `colour` at `alpha` (0 to 255) through `shape` into `canvas` (premultiplied ARGB; source over),
// within `clip` and the canvas; `at` is where the shape's top left goes in the canvas.
void tint_into(QImage& canvas, const QImage& shape, QPoint at, QRgb colour, uint32_t alpha, const QRect& clip);

}  // namespace brilvane
