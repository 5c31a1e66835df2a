/*
 * Checks the arithmetic behind the position icons: measuring and cutting a polyline, the strip's
 * route for each position, the stretch lit at a given phase, and the arrowhead at the route's end.
 * The path functions are tried on a small corner path first, then on routes as position_route
 * returns them. Two units must be kept apart: _partial_path takes ratios of the whole length,
 * while _point_at and _trim_point take distances.
 */
#include "ui/dialogs/position_icon_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace brilvane {
namespace {

constexpr double GEOMETRY_TOLERANCE = 1e-9;

::testing::AssertionResult same_points(const QPolygonF& seen, const std::vector<QPointF>& expected) {
  // The counts are compared first, because the loop indexes seen by the length of expected.
  if (seen.size() != static_cast<qsizetype>(expected.size()))
    return ::testing::AssertionFailure() << seen.size() << " points, expected " << expected.size();
  for (size_t i = 0; i < expected.size(); ++i) {
    const QPointF& p = seen[static_cast<qsizetype>(i)];
    if (std::abs(p.x() - expected[i].x()) > 1e-6 || std::abs(p.y() - expected[i].y()) > 1e-6)
      return ::testing::AssertionFailure() << "point " << i << " is (" << p.x() << ", " << p.y() << "), expected ("
                                           << expected[i].x() << ", " << expected[i].y() << ")";
  }
  return ::testing::AssertionSuccess();
}

// Two legs of 10 units, 20 in all, so the ratio 0.5 falls exactly on the corner.
const std::vector<QPointF> CORNER_PATH = {{0, 0}, {10, 0}, {10, 10}};

TEST(PositionIconPath, PartialPathsOfTheWorkedCorner) {
  struct Case {
    double start, end;
    std::vector<QPointF> expected;
  };
  // A ratio times 20 gives the distance: 0.25 is 5 units along, (5, 0), and 0.75 is 15, (10, 5).
  // Ratios outside 0 to 1 are clamped, and an end before the start is moved to the start, which
  // gives the same point twice. A cut that falls on a vertex can repeat it, as (10, 10) does for
  // the whole path, so callers have to accept zero-length pieces.
  const std::vector<Case> cases = {
      {0.25, 0.75, {{5, 0}, {10, 0}, {10, 5}}},
      {0.0, 1.0, {{0, 0}, {10, 0}, {10, 10}, {10, 10}}},
      {-1.0, 2.0, {{0, 0}, {10, 0}, {10, 10}, {10, 10}}},
      {0.0, 0.5, {{0, 0}, {10, 0}, {10, 0}}},
      {0.1, 0.5, {{2, 0}, {10, 0}}},  // the segment ending at (10, 0) starts before the cut
      {0.5, 1.0, {{10, 0}, {10, 10}, {10, 10}}},
      {0.5, 0.5, {{10, 0}, {10, 0}}},
      {0.75, 0.25, {{10, 5}, {10, 5}}},
      {0.6, -0.5, {{10, 2}, {10, 2}}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(same_points(_partial_path(CORNER_PATH, c.start, c.end), c.expected)) << c.start << " .. " << c.end;
}

TEST(PositionIconPath, PointsAlongTheWay) {
  // Distances before the start or past the end give the first or last vertex; 15 is 5 units down
  // the second leg.
  const std::vector<std::pair<double, QPointF>> cases = {
      {-5, {0, 0}}, {0, {0, 0}}, {10, {10, 0}}, {15, {10, 5}}, {25, {10, 10}}};
  for (const auto& [distance, expected] : cases) {
    const QPointF p = _point_at(CORNER_PATH, distance);
    EXPECT_NEAR(p.x(), expected.x(), GEOMETRY_TOLERANCE) << distance;
    EXPECT_NEAR(p.y(), expected.y(), GEOMETRY_TOLERANCE) << distance;
  }
  EXPECT_DOUBLE_EQ(_path_length(CORNER_PATH), 20.0);
  EXPECT_EQ(_path_length(std::vector<QPointF>{}), 0.0);
  EXPECT_EQ(_path_length(std::vector<QPointF>{{3, 4}}), 0.0);
  // With no vertices the result is the origin, so a caller cannot tell an empty path from a point
  // at (0, 0).
  EXPECT_EQ(_point_at(std::vector<QPointF>{}, 7.0), QPointF(0, 0));
  EXPECT_EQ(_point_at(std::vector<QPointF>{{3, 4}}, 7.0), QPointF(3, 4));
}

TEST(PositionIconPath, TrimmedEnds) {
  // The point moves from a towards b and is not held between them: -3 goes backwards and 15 runs
  // past b. The divisor is at least 1, so 4 units along a length of 0.5 move 4 x 0.5 = 2, and
  // coinciding points stay put without a division by zero.
  const std::vector<std::tuple<QPointF, QPointF, double, QPointF>> cases = {
      {{0, 0}, {10, 0}, 3, {3, 0}},   {{0, 0}, {10, 0}, -3, {-3, 0}}, {{0, 0}, {10, 0}, 15, {15, 0}},
      {{0, 0}, {0.5, 0}, 4, {2, 0}},  // shorter than 1: moved distance x length
      {{7, 7}, {7, 7}, 5, {7, 7}},
  };
  for (const auto& [a, b, distance, expected] : cases) {
    const QPointF p = _trim_point(a, b, distance);
    EXPECT_NEAR(p.x(), expected.x(), GEOMETRY_TOLERANCE);
    EXPECT_NEAR(p.y(), expected.y(), GEOMETRY_TOLERANCE);
  }
}

TEST(PositionIconPath, CoincidingPointsMeasureAtLeastAThousandth) {
  const std::vector<QPointF> doubled = {{0, 0}, {0, 0}, {10, 0}};
  EXPECT_DOUBLE_EQ(_path_length(doubled), 10.0);
  // The doubled vertex counts as 0.001 in the walk but 0 in _path_length. The cut at 10 therefore
  // lies 9.999 into the real segment.
  EXPECT_TRUE(same_points(_partial_path(doubled, 0.0, 1.0), {{0, 0}, {0, 0}, {9.999, 0}}))
      << "the walk counts 10.001, so the end cut falls short of the last vertex";
  EXPECT_EQ(_point_at(doubled, 0.0005), QPointF(0, 0));
  const std::vector<QPointF> same = {{4, 4}, {4, 4}};
  // A path of total length 0 gives no points at all, so the result may be empty even when vertices
  // were given.
  EXPECT_TRUE(_partial_path(same, 0.0, 1.0).isEmpty());
  EXPECT_EQ(_point_at(same, 3.0), QPointF(4, 4));
  EXPECT_TRUE(_partial_path(std::vector<QPointF>{}, 0.0, 1.0).isEmpty());
}

TEST(PositionIconRoute, TrimmedRoutesOfEveryPosition) {
  struct Row {
    int edge, position;
    QPointF start, end;
    double length;
  };
  // Four edges make a loop of 2 x (137 + 73) = 420 units, trimmed by 11 at both ends to 398. Three
  // edges give 62 + 137 + 67 = 266, trimmed by 11 at the start and 6 at the end. Positions that
  // add up to 7, such as 0 and 7, run the same loop in opposite directions.
  const std::vector<Row> rows = {
      {4, 0, {173, 95}, {162, 106}, 398}, {4, 1, {47, 106}, {36, 95}, 398},  {4, 2, {36, 44}, {47, 33}, 398},
      {4, 3, {162, 33}, {173, 44}, 398},  {4, 4, {173, 44}, {162, 33}, 398}, {4, 5, {47, 33}, {36, 44}, 398},
      {4, 6, {36, 95}, {47, 106}, 398},   {4, 7, {162, 106}, {173, 95}, 398}, {3, 8, {36, 95}, {173, 100}, 266},
      {3, 9, {173, 95}, {36, 100}, 266},
  };
  for (const Row& row : rows) {
    const std::vector<QPointF> route = position_route(row.edge, row.position);
    ASSERT_EQ(route.size(), row.edge == 4 ? 5u : 4u) << row.position;
    EXPECT_EQ(route.front(), row.start) << row.position;
    EXPECT_EQ(route.back(), row.end) << row.position;
    EXPECT_NEAR(_path_length(route), row.length, 1e-9) << row.position;
  }
  EXPECT_EQ(position_route(3, 42), position_route(3, 8)) << "an unknown position falls back by edge count";
  EXPECT_EQ(position_route(4, -1), position_route(4, 0));
  // Position 0 is known and keeps its own route with three edges; its end stops at 173 - 6 = 167,
  // where four edges stop at 162.
  EXPECT_EQ(position_route(3, 0).back(), QPointF(167, 106)) << "three edges trim the end by 6 whatever the route";
}

TEST(PositionIconFlow, WorkedPhases) {
  struct Row {
    double phase, progress, flow_start, flow_end;
  };
  // Only the fractional part of the phase counts, so 3.0 acts as 0 and -0.25 as 0.75. The light
  // travels during the first 19/24 of a cycle and then rests at the end: 0.5 x 24 / 19 = 0.6316.
  // It trails 0.08 behind its head, but never starts below 0.
  const std::vector<Row> rows = {
      {0.0, 0.0, 0.0, 0.0},
      {3.0, 0.0, 0.0, 0.0},
      {0.04, 0.04 / (19.0 / 24.0), 0.0, 0.04 / (19.0 / 24.0)},
      {0.5, 0.6315789473684, 0.5515789473684, 0.6315789473684},
      {0.79, 0.9978947368421, 0.9178947368421, 0.9978947368421},
      {0.9, 1.0, 0.92, 1.0},
      {19.0 / 24.0, 1.0, 0.92, 1.0},
      {-0.25, 0.9473684210526, 0.8673684210526, 0.9473684210526},
  };
  for (const Row& row : rows) {
    const ColourFlow flow = colour_flow(row.phase);
    EXPECT_NEAR(flow.progress, row.progress, 1e-12) << row.phase;
    EXPECT_NEAR(flow.flow_start, row.flow_start, 1e-12) << row.phase;
    EXPECT_NEAR(flow.flow_end, row.flow_end, 1e-12) << row.phase;
  }
  const auto thirds = flow_thirds(colour_flow(0.9));
  EXPECT_EQ(thirds[0].colour, QColor(255, 20, 20));
  EXPECT_EQ(thirds[1].colour, QColor(28, 235, 60));
  EXPECT_EQ(thirds[2].colour, QColor(25, 105, 255));
  EXPECT_NEAR(thirds[0].start_ratio, 0.92, 1e-12);
  EXPECT_NEAR(thirds[0].end_ratio, 0.946666666666667, 1e-12);
  // Compared exactly: any difference would leave a gap or an overlap between two colours.
  EXPECT_EQ(thirds[0].end_ratio, thirds[1].start_ratio) << "neighbouring thirds share their boundary";
  EXPECT_NEAR(thirds[1].end_ratio, 0.973333333333333, 1e-12);
  EXPECT_EQ(thirds[2].end_ratio, 1.0);
}

TEST(PositionIconArrow, PointsTheWayTheStripRuns) {
  // The wings lie 18 units behind the tip and 7.5 to each side, the one on the right hand of
  // travel first: 100 - 18 = 82 and 173 - 7.5 = 165.5.
  const auto down = end_arrow({173, 33}, {173, 100});  // position 8: down the right side
  EXPECT_EQ(down[0], QPointF(173, 100));
  EXPECT_EQ(down[1], QPointF(165.5, 82));
  EXPECT_EQ(down[2], QPointF(180.5, 82));
  const auto right = end_arrow({36, 106}, {162, 106});  // position 0: along the bottom
  EXPECT_EQ(right[0], QPointF(162, 106));
  EXPECT_EQ(right[1], QPointF(144, 113.5));
  EXPECT_EQ(right[2], QPointF(144, 98.5));
  const auto tiny = end_arrow({10, 10}, {10.5, 10});  // shorter than one unit: shrunk with it
  // A last segment of 0.5 halves the arrow: 18 becomes 9 and 7.5 becomes 3.75.
  EXPECT_NEAR(tiny[1].x(), 10.5 - 9.0, 1e-12);
  EXPECT_NEAR(tiny[1].y(), 10 + 3.75, 1e-12);
  const auto still = end_arrow({20, 20}, {20, 20});
  // With no direction all three points fall together, and no division by zero spoils them.
  EXPECT_EQ(still[1], QPointF(20, 20));
  EXPECT_EQ(still[2], QPointF(20, 20));
}

}  // namespace
}  // namespace brilvane
