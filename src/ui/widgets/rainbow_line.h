#pragma once
// The device icon's lit LED strip: a straight line cut into equal sub-lines, each in the next
// colour of a fixed seven-colour rainbow, painted first as a wide half-transparent glow and then,
// over every glow of the same line, as a thin nearly opaque line. GUI thread only (it paints).
#include <QLine>
#include <QPainter>
#include <array>
#include <vector>

#include "ui/widgets/device_icon_widget.h"

namespace brilvane {

inline constexpr std::array<std::array<int, 3>, 7> RAINBOW_STROKE_COLORS = {{
    {255, 96, 94},    // red
    {255, 178, 74},   // orange
    {248, 233, 93},   // yellow
    {92, 220, 136},   // green
    {82, 196, 255},   // sky blue
    {132, 156, 255},  // periwinkle
    {215, 132, 255},  // violet
}};

struct RainbowSubLine {
  QLine line;       // end points truncated toward zero
  int color_index;  // into RAINBOW_STROKE_COLORS, wrapping after the last colour
};

// The `segments` equal sub-lines from (x1, y1) to (x2, y2) in order; fewer than one counts as one.
std::vector<RainbowSubLine> rainbow_sub_lines(double x1, double y1, double x2, double y2, int segments);

// Paints the stroke with `painter` (antialiasing is the caller's) in `colors`: glow pens of alpha
// 120 and width 4.0, then crisp pens of alpha 235 and width 1.6, both with round caps. Leaves the
// last crisp pen on the painter and the brush as it was.
void draw_rainbow_line(QPainter& painter, const IconColors& colors, double x1, double y1, double x2, double y2,
                       int segments);

}  // namespace brilvane
