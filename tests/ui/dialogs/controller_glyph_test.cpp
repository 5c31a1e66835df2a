/*
 * Checks the geometry of the controller drawing against numbers worked out by hand, then paints it
 * and reads pixels back. controller_glyph takes the point where the box stands and the next point
 * of the strip, and the direction between them decides whether the box lies across or stands
 * upright. _draw_controller gets the same two points and must leave the painter's state alone.
 */
#include "ui/dialogs/controller_glyph.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

TEST(ControllerGlyph, HorizontalBoxOfTheWorkedExample) {
  const ControllerGlyph glyph = controller_glyph({100, 50}, {140, 50});
  EXPECT_TRUE(glyph.horizontal);
  EXPECT_EQ(glyph.box, QRect(86, 44, 28, 13)) << "43.5 rounds to the even 44";
  EXPECT_EQ(glyph.inner, QRect(89, 47, 22, 7));
  EXPECT_EQ(glyph.mark, glyph.inner);
  EXPECT_EQ(glyph.cable_stubs[0], QLineF(81, 50, 86, 50));
  // QRect::right() is x + width - 1, here 86 + 28 - 1 = 113, so this stub runs from 113 to 118.
  EXPECT_EQ(glyph.cable_stubs[1], QLineF(113, 50, 118, 50));
}

TEST(ControllerGlyph, UprightBoxOfTheWorkedExample) {
  const ControllerGlyph glyph = controller_glyph({36, 70}, {36, 30});
  EXPECT_FALSE(glyph.horizontal);
  EXPECT_EQ(glyph.box, QRect(30, 56, 13, 28)) << "29.5 rounds to the even 30";
  EXPECT_EQ(glyph.inner, QRect(33, 59, 7, 22));
  EXPECT_EQ(glyph.inner.center(), QPoint(36, 69));
  // The mark has the inner box's sides swapped, 22 by 7, and lies round the origin: -22 / 2 = -11
  // across.
  EXPECT_EQ(glyph.mark, QRect(-11, -4, 22, 7)) << "-7 halved rounds down to -4";
  EXPECT_EQ(glyph.cable_stubs[0], QLineF(36, 51, 36, 56));
  EXPECT_EQ(glyph.cable_stubs[1], QLineF(36, 83, 36, 88));
}

TEST(ControllerGlyph, OrientationAndHalfwayRounding) {
  EXPECT_TRUE(controller_glyph({50, 50}, {50, 50}).horizontal) << "no direction lies across";
  EXPECT_TRUE(controller_glyph({50, 50}, {60, 60}).horizontal) << "exactly 45 degrees lies across";
  EXPECT_FALSE(controller_glyph({50, 50}, {60, 61}).horizontal);
  EXPECT_EQ(controller_glyph({37, 70}, {37, 30}).box.left(), 30) << "30.5 rounds to 30";
  EXPECT_EQ(controller_glyph({173, 70}, {173, 30}).box.left(), 166) << "166.5 rounds to 166";
}

TEST(ControllerGlyph, LeavesThePainterAsItFoundIt) {
  BRILVANE_WIDGET_TEST([] {
    for (const QPointF next : {QPointF(140, 50), QPointF(100, 10)}) {
      QImage image(210, 150, QImage::Format_ARGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      // Keeps the starting transform off the identity, so a painter that was reset instead of
      // restored would show.
      p.scale(160.0 / 210.0, 114.0 / 150.0);
      const QPen pen(QColor(1, 2, 3), 7);
      const QBrush brush(QColor(4, 5, 6));
      QFont font = p.font();
      font.setPointSize(21);
      p.setPen(pen);
      p.setBrush(brush);
      p.setFont(font);
      const QTransform transform = p.transform();
      _draw_controller(p, {100, 50}, next);
      EXPECT_EQ(p.pen(), pen);
      EXPECT_EQ(p.brush(), brush);
      EXPECT_EQ(p.font(), font);
      EXPECT_EQ(p.transform(), transform);
      p.end();
      // The dark box stands where the strip starts; the white page shows round it.
      const QPoint centre = transform.map(QPointF(100, 50)).toPoint();
      int darkest = 255;
      // Takes the darkest of 81 pixels, so a lighter mark on the box does not matter.
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
          darkest = std::min(darkest, image.pixelColor(centre.x() + dx, centre.y() + dy).lightness());
      EXPECT_LT(darkest, 40);
      EXPECT_TRUE(test::pixel_near(image, centre.x() + 40, centre.y() + 40, Qt::white));
    }
  });
}

}  // namespace
}  // namespace brilvane
