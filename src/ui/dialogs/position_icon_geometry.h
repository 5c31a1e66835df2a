#pragma once
// The geometry of the install-position icons: the strip's route round the monitor picture for each
// install position, the polyline measures that place the running light on it, and the light's
// window along the route for an animation phase. Everything is in the units of the icons' design
// canvas (210 x 150), which the icon painter scales onto its 160 x 114 pixmap. Pure functions of
// their arguments: any thread.
#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <array>
#include <span>
#include <vector>

namespace brilvane {

inline constexpr int POSITION_ICON_WIDTH = 160;
inline constexpr int POSITION_ICON_HEIGHT = 114;
inline constexpr double POSITION_ICON_CANVAS_WIDTH = 210.0;
inline constexpr double POSITION_ICON_CANVAS_HEIGHT = 150.0;
// The monitor picture on the design canvas; the strip runs 10 units outside its edges.
inline const QRect POSITION_ICON_MONITOR(46, 43, 118, 54);

// --- polylines: a path is an ordered list of points, each pair of neighbours one segment ---

// The sum of the segments' lengths; 0 for fewer than two points.
double _path_length(std::span<const QPointF> path);
// `a` moved `distance` towards `b`, unclamped (beyond `b`, or away from it when negative). A
// segment shorter than 1 is not normalised: the move there is distance x its length.
QPointF _trim_point(QPointF a, QPointF b, double distance);
// The point `distance` along the path, each segment counted at least 0.001 long. A negative
// distance gives the first point, one beyond the end the last; an empty path gives (0, 0).
QPointF _point_at(std::span<const QPointF> path, double distance);
// The stretch of the path between two fractions of its length (both held to [0, 1], the end never
// before the start): the start cut, the vertices strictly inside (and one exactly at the end cut
// when its segment begins at or after the start cut), then the end cut. Empty only for a path of
// zero length.
QPolygonF _partial_path(std::span<const QPointF> path, double start_ratio, double end_ratio);

// --- the route of an install position ---

// The strip's route for `position` (0-9) from the controller's end to the strip's end, both ends
// pulled back from the corners (11 units at the start; at the end 11 for four edges, 6 for three).
// A position outside the table takes the route of 8 when `edge` is below 4, else of 0.
std::vector<QPointF> position_route(int edge, int position);

// --- the running light ---

// The red-green-blue light runs from the route's start to its end in the first 19/24 of each cycle
// and holds at the end for the rest; it covers 8 % of the route behind its head.
struct ColourFlow {
  double progress = 0.0;  // the head, as a fraction of the route
  double flow_start = 0.0;
  double flow_end = 0.0;
};
struct FlowThird {
  QColor colour;
  double start_ratio = 0.0;
  double end_ratio = 0.0;
};

// The light for `phase` in cycles; only its fractional part counts (negative phases wrap).
ColourFlow colour_flow(double phase);
// The window cut in three equal thirds: red at the tail, green, blue at the head.
std::array<FlowThird, 3> flow_thirds(const ColourFlow& flow);

// --- the end arrow ---

// The arrowhead at the route's end, pointing along its last segment from `prev` to `tail`: the tip
// on `tail`, 18 units long and 15 wide at its base (shrunk with a last segment shorter than 1).
std::array<QPointF, 3> end_arrow(QPointF prev, QPointF tail);

}  // namespace brilvane
