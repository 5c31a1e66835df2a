/*
 * Cuts a straight line into equal coloured pieces and strokes them in two passes. The cutting is
 * plain arithmetic without a painter; the drawing function walks its result once for each layer.
 */
#include "ui/widgets/rainbow_line.h"

#include <QPen>
#include <algorithm>

#include "ui/widgets/pixel_math.h"

namespace brilvane {

std::vector<RainbowSubLine> rainbow_sub_lines(double x1, double y1, double x2, double y2, int segments) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const int n = std::max(1, segments);
  std::vector<RainbowSubLine> lines;
  lines.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Both ends are computed from i rather than summed up, so a piece ends on the very pixel where
    // the next starts: x from 0 to 10 in 4 pieces gives 0-2, 2-5, 5-7, 7-10.
    const double t0 = static_cast<double>(i) / n;
    const double t1 = static_cast<double>(i + 1) / n;
    lines.push_back({QLine(truncate_to_int(x1 + dx * t0), truncate_to_int(y1 + dy * t0),
                           truncate_to_int(x1 + dx * t1), truncate_to_int(y1 + dy * t1)),
                     i % static_cast<int>(RAINBOW_STROKE_COLORS.size())});
  }
  return lines;
}

void draw_rainbow_line(QPainter& painter, const IconColors& colors, double x1, double y1, double x2, double y2,
                       int segments) {
  const std::vector<RainbowSubLine> lines = rainbow_sub_lines(x1, y1, x2, y2, segments);
  const struct {
    int alpha;
    double width;
  } layers[] = {{120, 4.0}, {235, 1.6}};  // the glow under, the crisp line over
  // Layers are the outer loop: otherwise a piece's glow would cover the rounded end of the crisp
  // piece before it.
  for (const auto& layer : layers) {
    for (const RainbowSubLine& sub : lines) {
      const auto& [r, g, b] = RAINBOW_STROKE_COLORS[static_cast<size_t>(sub.color_index)];
      QPen pen(colors(r, g, b, layer.alpha), layer.width);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      painter.drawLine(sub.line);
    }
  }
}

}  // namespace brilvane
