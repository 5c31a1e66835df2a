/*
 * Renders position icons and probes single pixels to see that strip, running light, arrowhead,
 * badge and controller box appear where the route geometry puts them. Probe points are given on
 * the 210 x 150 design canvas and scaled to the 160 x 114 icon by icon_pixel, so they can be taken
 * straight from position_route. The last test compares two phases pixel by pixel and checks that
 * the icon holds the same picture as the pixmap.
 */
#include "ui/dialogs/position_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "ui/dialogs/position_icon_geometry.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

const QColor ICON_BACKDROP(12, 18, 30);
const QColor STRIP_GREY(134, 142, 154);

// The pixel under a point of the 210 x 150 design canvas.
QPoint icon_pixel(QPointF design) {
  // Cut, not rounded, to get the pixel that contains the point: (124, 33) becomes 94.5, 25.1 and
  // so pixel (94, 25).
  return QPoint(static_cast<int>(design.x() * POSITION_ICON_WIDTH / POSITION_ICON_CANVAS_WIDTH),
                static_cast<int>(design.y() * POSITION_ICON_HEIGHT / POSITION_ICON_CANVAS_HEIGHT));
}

::testing::AssertionResult icon_pixel_near(const QImage& image, QPointF design, const QColor& expected,
                                           int tolerance = 3) {
  const QPoint at = icon_pixel(design);
  return test::pixel_near(image, at.x(), at.y(), expected, tolerance);
}

TEST(PositionIcon, RunningLightAlongTheRoute) {
  BRILVANE_WIDGET_TEST([] {
    // Position 8 at phase 0.5: the light covers 146.7 to 168.0 of the 266-unit route, on the top
    // run (x 120.7 to 142.0): red at the tail, green, blue at the head.
    const QImage lit = position_icon_pixmap(3, 8, QStringLiteral("Front"), 0.5).toImage();
    EXPECT_EQ(lit.size(), QSize(160, 114));
    // Each third is about 7.1 units long, some 5 px in the icon, so the probes sit near the middle
    // of their thirds, where neither neighbour's colour mixes in and a tolerance of 1 can hold.
    EXPECT_TRUE(icon_pixel_near(lit, {124.0, 33.0}, QColor(255, 20, 20), 1));
    EXPECT_TRUE(icon_pixel_near(lit, {131.5, 33.0}, QColor(28, 235, 60), 1));
    EXPECT_TRUE(icon_pixel_near(lit, {138.5, 33.0}, QColor(25, 105, 255), 1));
    EXPECT_TRUE(icon_pixel_near(lit, {80.0, 33.0}, STRIP_GREY, 6)) << "behind the light the strip is grey";
    EXPECT_TRUE(icon_pixel_near(lit, {36.0, 60.0}, STRIP_GREY, 6));
    EXPECT_TRUE(test::pixel_near(lit, 2, 2, ICON_BACKDROP));

    // At a whole cycle the lit stretch starts and ends at 0 and has no length.
    const QImage dark = position_icon_pixmap(3, 8, QStringLiteral("Front"), 0.0).toImage();
    EXPECT_TRUE(icon_pixel_near(dark, {131.5, 33.0}, STRIP_GREY, 6)) << "no light at a whole cycle";
    EXPECT_TRUE(icon_pixel_near(position_icon_pixmap(3, 8, QStringLiteral("Front"), 1.5).toImage(), {131.5, 33.0},
                                QColor(28, 235, 60), 1))
        << "only the fractional part of the phase counts";
  });
}

TEST(PositionIcon, ArrowAtTheStripsEndForEveryPosition) {
  BRILVANE_WIDGET_TEST([] {
    for (int position = 0; position <= 9; ++position) {
      // Positions 0 to 7 are the loops of four edges, 8 and 9 the routes of three.
      const int edge = position <= 7 ? 4 : 3;
      const std::vector<QPointF> route = position_route(edge, position);
      const QPointF tail = route.back(), prev = route[route.size() - 2];
      const double length = std::hypot(tail.x() - prev.x(), tail.y() - prev.y());
      // 10 units back from the tip, inside the arrowhead.
      const QPointF inside(tail.x() - (tail.x() - prev.x()) / length * 10, tail.y() - (tail.y() - prev.y()) / length * 10);
      // At phase 0.3 the light covers about 30 to 38 % of the route, away from both the arrow and
      // the controller box.
      const QImage image = position_icon_pixmap(edge, position, QStringLiteral("Front"), 0.3).toImage();
      const QPoint at = icon_pixel(inside);
      const QColor seen = image.pixelColor(at);
      EXPECT_GT(seen.red(), 200) << "position " << position;
      EXPECT_LT(seen.green(), 90) << "position " << position;
      EXPECT_LT(seen.blue(), 90) << "position " << position;
      // The badge: blue beside its number.
      EXPECT_TRUE(icon_pixel_near(image, {21.0, 126.0}, QColor(20, 115, 255), 4)) << "position " << position;
      // The controller box: dark where the strip starts.
      const QPoint start = icon_pixel(route.front());
      int darkest = 255;
      // The darkest of 7 x 7 pixels counts, so the box need not be dark right under the route's
      // first point.
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
          darkest = std::min(darkest, image.pixelColor(start.x() + dx, start.y() + dy).lightness());
      EXPECT_LT(darkest, 45) << "position " << position;
    }
  });
}

TEST(PositionIcon, OnlyTheLightMovesWithThePhase) {
  BRILVANE_WIDGET_TEST([] {
    // Phases half a cycle apart, so the two lights do not overlap.
    const QImage a = position_icon_pixmap(4, 5, QStringLiteral("Front"), 0.1).toImage();
    const QImage b = position_icon_pixmap(4, 5, QStringLiteral("Front"), 0.6).toImage();
    // Below the monitor (stand, badge, marker ring) nothing depends on the phase.
    for (int y = 86; y < 114; ++y)
      for (int x = 0; x < 160; ++x) ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << x << ", " << y;
    // Without this the loop above would also pass if the phase had no effect at all.
    EXPECT_NE(a, b);
    const QIcon icon = _make_position_icon(4, 5, QStringLiteral("Front"), 0.1);
    // Asking for the icon's own size avoids scaling, and the formats are matched because images in
    // different formats do not compare equal.
    EXPECT_EQ(icon.pixmap(QSize(160, 114)).toImage().convertToFormat(a.format()), a);
  });
}

}  // namespace
}  // namespace brilvane
