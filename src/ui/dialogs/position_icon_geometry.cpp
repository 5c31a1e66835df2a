/*
 * Turns an install position into the polyline of its strip, and an animation phase into the
 * stretch of that polyline the light covers. position_route looks up a row of corners, converts
 * them to canvas points and trims both ends. colour_flow and flow_thirds work purely in fractions
 * of a route; _partial_path turns such fractions into points by way of _path_length and _point_at.
 * Nothing is kept between calls but the constant route table.
 */
#include "ui/dialogs/position_icon_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/music/music_math.h"

namespace brilvane {
namespace {

constexpr double MIN_MEASURED_SEGMENT = 0.001;
constexpr double START_TRIM = 11.0;
constexpr double FOUR_EDGE_END_TRIM = 11.0;
constexpr double THREE_EDGE_END_TRIM = 6.0;
constexpr double FLOW_RUN_FRACTION = 19.0 / 24.0;
constexpr double FLOW_LENGTH = 0.08;
constexpr double ARROW_LENGTH = 18.0;
constexpr double ARROW_HALF_WIDTH = 7.5;

double segment_length(QPointF a, QPointF b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  return std::sqrt(dx * dx + dy * dy);
}

// The floor keeps the division in _point_at above zero when two neighbours coincide. _partial_path
// walks with the same measure, so both agree on where a segment ends.
double measured_segment(QPointF a, QPointF b) { return std::max(MIN_MEASURED_SEGMENT, segment_length(a, b)); }

enum class Corner { top_left, top_right, bottom_right, bottom_left };

// The route table: the corners of the strip rectangle in running order, from the controller's end.
// Four-edge routes close their loop; three-edge routes leave the bottom out.
const std::map<int, std::vector<Corner>>& route_table() {
  using enum Corner;
  // Built on the first call and not changed afterwards. Rows 0 and 8 must stay: position_route
  // falls back to them through at(), which throws for a missing key.
  static const std::map<int, std::vector<Corner>> table = {
      {0, {bottom_right, top_right, top_left, bottom_left, bottom_right}},
      {1, {bottom_left, bottom_right, top_right, top_left, bottom_left}},
      {2, {top_left, bottom_left, bottom_right, top_right, top_left}},
      {3, {top_right, top_left, bottom_left, bottom_right, top_right}},
      {4, {top_right, bottom_right, bottom_left, top_left, top_right}},
      {5, {top_left, top_right, bottom_right, bottom_left, top_left}},
      {6, {bottom_left, top_left, top_right, bottom_right, bottom_left}},
      {7, {bottom_right, bottom_left, top_left, top_right, bottom_right}},
      {8, {bottom_left, top_left, top_right, bottom_right}},
      {9, {bottom_right, top_right, top_left, bottom_left}},
  };
  return table;
}

// A corner of the strip rectangle, 10 units outside the monitor picture's inclusive edges.
QPointF corner_point(Corner corner) {
  // QRect's right() and bottom() are one less than position plus size, here 163 and 96. The strip
  // rectangle therefore spans (36, 33) to (173, 106).
  const QRect& monitor = POSITION_ICON_MONITOR;
  const double left = monitor.left() - 10, top = monitor.top() - 10;
  const double right = monitor.right() + 10, bottom = monitor.bottom() + 10;
  switch (corner) {
    case Corner::top_left: return {left, top};
    case Corner::top_right: return {right, top};
    case Corner::bottom_right: return {right, bottom};
    case Corner::bottom_left: break;
  }
  return {left, bottom};
}

}  // namespace

double _path_length(std::span<const QPointF> path) {
  double total = 0.0;
  for (size_t idx = 0; idx + 1 < path.size(); ++idx) total += segment_length(path[idx], path[idx + 1]);
  return total;
}

QPointF _trim_point(QPointF a, QPointF b, double distance) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  // For coinciding points the floor of 1 avoids dividing by zero, and `a` stays where it is.
  const double mag = std::max(1.0, std::sqrt(dx * dx + dy * dy));
  return QPointF(a.x() + dx / mag * distance, a.y() + dy / mag * distance);
}

QPointF _point_at(std::span<const QPointF> path, double distance) {
  if (path.empty()) return QPointF(0.0, 0.0);
  double remaining = std::max(0.0, distance);
  for (size_t idx = 0; idx + 1 < path.size(); ++idx) {
    const QPointF a = path[idx], b = path[idx + 1];
    const double seg = measured_segment(a, b);
    if (remaining <= seg) {
      const double ratio = remaining / seg;
      return QPointF(a.x() + (b.x() - a.x()) * ratio, a.y() + (b.y() - a.y()) * ratio);
    }
    remaining -= seg;
  }
  // Reached when the distance outruns the path, and for a path of a single point.
  return path.back();
}

// Example: the route of position 8 with three edges has segments of 62, 137 and 67, 266 in all.
// The ratios 0.17 and 0.25 give cuts at 45.22 and 66.5, so the result is a point on the left side,
// the corner at 62, and a point 4.5 along the top.
QPolygonF _partial_path(std::span<const QPointF> path, double start_ratio, double end_ratio) {
  const double total = _path_length(path);
  if (total <= 0.0) return QPolygonF();
  const double start_d = std::max(0.0, std::min(total, total * start_ratio));
  const double end_d = std::max(start_d, std::min(total, total * end_ratio));
  QPolygonF result;
  result.append(_point_at(path, start_d));
  double walked = 0.0;
  for (size_t idx = 0; idx + 1 < path.size(); ++idx) {
    const double next_walked = walked + measured_segment(path[idx], path[idx + 1]);
    // Skips segments that lie wholly before the start cut or after the end cut.
    if (start_d < next_walked && walked < end_d) {
      const bool whole_segment_inside = walked >= start_d && next_walked <= end_d;
      const bool ends_strictly_inside = next_walked > start_d && next_walked < end_d;
      if (whole_segment_inside || ends_strictly_inside) result.append(path[idx + 1]);
    }
    walked = next_walked;
  }
  result.append(_point_at(path, end_d));
  return result;
}

std::vector<QPointF> position_route(int edge, int position) {
  const auto& table = route_table();
  const auto row = table.find(position);
  // `edge` does not choose among the table's rows: a known position keeps its row whatever the
  // edge count, and only the end trim below still depends on it.
  const std::vector<Corner>& corners = row != table.end() ? row->second : table.at(edge < 4 ? 8 : 0);
  std::vector<QPointF> points;
  for (const Corner corner : corners) points.push_back(corner_point(corner));
  if (points.size() >= 2) {
    points.front() = _trim_point(points[0], points[1], START_TRIM);
    const double end_trim = edge >= 4 ? FOUR_EDGE_END_TRIM : THREE_EDGE_END_TRIM;
    // The end is pulled back towards its predecessor, against the running direction. On the closed
    // route 0 this leaves the start at (173, 95) and the end at (162, 106), so the two marks do
    // not share the corner.
    points.back() = _trim_point(points.back(), points[points.size() - 2], end_trim);
  }
  return points;
}

ColourFlow colour_flow(double phase) {
  // An infinite or NaN phase counts as 0, so no NaN gets into the ratios.
  const double raw_phase = std::isfinite(phase) ? floored_mod(phase, 1.0) : 0.0;
  ColourFlow flow;
  flow.progress = raw_phase >= FLOW_RUN_FRACTION ? 1.0 : raw_phase / std::max(0.001, FLOW_RUN_FRACTION);
  // While the head is within the first 8 % the tail waits at 0, so the light grows out of the
  // start. At phase 0.5 the head is at about 0.632 and the tail at 0.552.
  flow.flow_start = std::max(0.0, flow.progress - FLOW_LENGTH);
  flow.flow_end = flow.progress;
  return flow;
}

std::array<FlowThird, 3> flow_thirds(const ColourFlow& flow) {
  const double d = flow.flow_end - flow.flow_start;
  // Neighbouring thirds share the same cut value, so no gap opens between the colours.
  const double first = flow.flow_start + d / 3.0;
  const double second = flow.flow_start + d * 2.0 / 3.0;
  return {{
      {QColor(255, 20, 20, 255), flow.flow_start, first},
      {QColor(28, 235, 60, 255), first, second},
      {QColor(25, 105, 255, 255), second, flow.flow_end},
  }};
}

std::array<QPointF, 3> end_arrow(QPointF prev, QPointF tail) {
  const double dx = tail.x() - prev.x(), dy = tail.y() - prev.y();
  const double mag = std::max(1.0, std::sqrt(dx * dx + dy * dy));
  const double ux = dx / mag, uy = dy / mag;
  // The direction turned by a quarter gives the base's axis. For a tail at (173, 100) reached
  // straight down, the base centre is (173, 82) and its corners are (165.5, 82) and (180.5, 82).
  const double px = -uy, py = ux;
  const QPointF base(tail.x() - ux * ARROW_LENGTH, tail.y() - uy * ARROW_LENGTH);
  return {tail, QPointF(base.x() + px * ARROW_HALF_WIDTH, base.y() + py * ARROW_HALF_WIDTH),
          QPointF(base.x() - px * ARROW_HALF_WIDTH, base.y() - py * ARROW_HALF_WIDTH)};
}

}  // namespace brilvane
