/*
 * Checks a strip that paints one glowing dot for each LED of a frame. The layout is tested as a
 * pure function from the strip's box and LED count to dot and glow rectangles. The widget tests
 * then follow a frame from set_frame to pixels: whole, in part, and over a card whose painting the
 * strip may take as its own backdrop. That last path depends on the event loop, so grabbing,
 * processing events and resizing must happen in the order shown.
 */
#include "ui/widgets/scene_strip_preview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QVBoxLayout>

#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// The dots share the width less 8 pixels at each side: 384 / 38 = 10.105 per LED at width 400. The
// fraction is kept while stepping and cut only at the end, so the last dot starts at 9 + 37 x
// 10.105 = 382.9, giving 382. Adding whole steps of 10 would give 379.
TEST(StripDotLayout, WorkedSizes) {
  const struct {
    QSize size;
    size_t leds;
    QRect first_glow, first_dot, second_dot, last_dot;
  } cases[] = {
      {{400, 52}, 38, {8, 13, 10, 24}, {9, 15, 8, 20}, {19, 15, 8, 20}, {382, 15, 8, 20}},
      {{400, 52}, 60, {8, 13, 6, 24}, {9, 15, 4, 20}, {15, 15, 4, 20}, {386, 15, 4, 20}},
      {{400, 34}, 38, {8, 9, 10, 13}, {9, 11, 8, 9}, {19, 11, 8, 9}, {382, 11, 8, 9}},
      {{600, 42}, 38, {8, 10, 15, 20}, {9, 12, 13, 16}, {24, 12, 13, 16}, {577, 12, 13, 16}},
  };
  for (const auto& c : cases) {
    const std::vector<StripDot> dots = strip_dot_layout(strip_box(c.size), c.leds);
    ASSERT_EQ(dots.size(), c.leds);
    // A glow reaches one pixel past its dot at the left and right and two pixels at the top and
    // bottom.
    EXPECT_EQ(dots.front().glow, c.first_glow) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(dots[0].dot, c.first_dot) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(dots[1].dot, c.second_dot) << c.size.width() << "x" << c.size.height();
    EXPECT_EQ(dots.back().dot, c.last_dot) << c.size.width() << "x" << c.size.height();
  }
}

// One LED takes the full 384 pixels, less one at each side for the dot. With 200 LEDs the share
// would be 1.92 pixels, so the floor applies instead: dots 3 wide at a step of 5, the last at 9 +
// 199 x 5 = 1004.
TEST(StripDotLayout, OneDotSpansTheBoxAndManyStopAtThreePixels) {
  const std::vector<StripDot> one = strip_dot_layout(strip_box({400, 52}), 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].dot, QRect(9, 15, 382, 20));
  EXPECT_EQ(one[0].glow, QRect(8, 13, 384, 24));

  const std::vector<StripDot> many = strip_dot_layout(strip_box({400, 52}), 200);
  EXPECT_EQ(many[0].dot.width(), 3);
  EXPECT_EQ(many[0].glow.width(), 5);
  EXPECT_EQ(many[1].dot.x() - many[0].dot.x(), 5);
  EXPECT_EQ(many.back().dot.x(), 1004) << "the row runs on past the box, never wrapping";

  const struct {
    int height, led_h;
  } heights[] = {{35, 9}, {36, 10}, {45, 19}, {46, 20}, {52, 20}};
  // The dot height is the widget's height less 26, held between 9 and 20; the rows sit on both
  // sides of each limit.
  for (const auto& h : heights)
    EXPECT_EQ(strip_dot_layout(strip_box({400, h.height}), 38)[0].dot.height(), h.led_h) << h.height;
  // No LEDs gives an empty list, so callers must not take a first dot for granted.
  EXPECT_TRUE(strip_dot_layout(strip_box({400, 52}), 0).empty());
}

TEST(SceneStripPreview, TakesOnlyNonEmptyFramesAndPaintsEachLed) {
  BRILVANE_WIDGET_TEST([] {
    SceneStripPreview strip;
    EXPECT_EQ(strip.minimumHeight(), 52);
    // Before a frame is set the strip holds 60 equal colours, so it has something to paint from
    // the start.
    EXPECT_EQ(strip.frame(), LedFrame(60, Rgb{40, 70, 140}));
    strip.set_frame(std::nullopt);
    strip.set_frame(LedFrame{});
    EXPECT_EQ(strip.frame().size(), 60u) << "absent and empty frames are ignored";

    LedFrame frame(38, Rgb{0, 0, 255});
    // The two ends get their own colours, so a reversed or shifted order would show at the sampled
    // dots.
    frame[0] = {255, 0, 0};
    frame[37] = {0, 255, 0};
    strip.set_frame(frame);
    EXPECT_EQ(strip.frame(), frame);
    strip.resize(400, 52);
    const QImage image = test::render_widget(strip);

    const QColor box = test::over(test::PROBE_BACKGROUND, QColor(12, 20, 42, 220));
    const auto lit = [&](Rgb led) {
      // Inside a dot two layers meet: the glow at alpha 60 first, then the dot at alpha 230 over
      // it.
      return test::over(test::over(box, QColor(led.r, led.g, led.b, 60)), QColor(led.r, led.g, led.b, 230));
    };
    EXPECT_TRUE(test::pixel_near(image, 13, 25, lit(frame[0]))) << "first dot (9, 15, 8, 20)";
    EXPECT_TRUE(test::pixel_near(image, 23, 25, lit(frame[1]))) << "second dot (19, 15, 8, 20)";
    EXPECT_TRUE(test::pixel_near(image, 386, 25, lit(frame[37]))) << "last dot (382, 15, 8, 20)";
    EXPECT_TRUE(test::pixel_near(image, 13, 9, box)) << "box above the glows";
    EXPECT_TRUE(test::pixel_near(image, 1, 25, test::PROBE_BACKGROUND)) << "outside the box";
  });
}

// A paint of part of the strip composes that part alone and shows it as a whole paint would, also
// where an LED's glow reaches across its edge and after other frames were painted.
TEST(SceneStripPreview, APartialPaintMatchesAWholeOne) {
  // The white frame is painted between the two uses of the blue and orange one, so pixels left
  // over from it would show as differences. The comparison is exact, with no tolerance for
  // rounding.
  BRILVANE_WIDGET_TEST([] {
    SceneStripPreview strip;
    strip.resize(400, 52);
    LedFrame first(38, Rgb{255, 255, 255});
    LedFrame second(38, Rgb{0, 0, 255});
    // Every third LED is orange, so neighbours often differ and a glow missing at a cut edge
    // changes the pixels there.
    for (size_t i = 0; i < second.size(); i += 3) second[i] = {255, 96, 0};
    strip.set_frame(second);
    const QImage whole = test::render_widget(strip);
    strip.set_frame(first);
    // The image is thrown away; the paint is wanted only for what it may leave behind in the
    // strip.
    test::render_widget(strip);
    strip.set_frame(second);
    // Edges that cut through dots and glows: 107 and 293 lie inside LEDs.
    for (const QRect part : {QRect(107, 0, 186, 52), QRect(250, 10, 150, 30), QRect(0, 0, 108, 52)}) {
      QImage image(strip.size(), QImage::Format_ARGB32);
      image.fill(test::PROBE_BACKGROUND);
      // The offset equals the part's own corner, so the pixels land at the same coordinates as in
      // the whole image and can be compared one to one.
      strip.render(&image, part.topLeft(), QRegion(part), QWidget::RenderFlags());
      for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
          ASSERT_EQ(image.pixel(x, y), whole.pixel(x, y)) << x << ", " << y << " in " << part.x() << "," << part.y();
    }
  });
}

// Over an opaque preview card the strip takes the card's painting under it once and then paints
// opaquely, so a frame repaints the strip alone; what the card shows stays the same. Over a
// translucent card it stays see-through.
TEST(SceneStripPreview, OverAnOpaqueCardPaintsOpaquelyAndLooksTheSame) {
  BRILVANE_WIDGET_TEST([] {
    for (const bool opaque : {true, false}) {
      QFrame card;
      card.setStyleSheet(QString("QFrame { background: rgba(8,16,34,%1); border: 1px solid rgba(156,198,255,90);"
                                 " border-radius: 10px; }")
                             .arg(opaque ? 255 : 128));
      // The card owns the layout and the strip through Qt's parent links, so both go when the card
      // leaves scope at the end of each round.
      auto* layout = new QVBoxLayout(&card);
      layout->setContentsMargins(9, 6, 9, 6);
      auto* strip = new SceneStripPreview(&card);
      layout->addWidget(strip);
      LedFrame frame(38, Rgb{0, 0, 255});
      frame[5] = {255, 128, 0};
      strip->set_frame(frame);
      card.resize(420, 70);
      card.show();
      // Taken before the events run, while the strip still blends with the card; this is the
      // picture the later one must match.
      const QImage see_through = card.grab().toImage();
      QCoreApplication::processEvents();  // the strip takes its backdrop
      EXPECT_EQ(strip->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
      const QImage now = card.grab().toImage();
      // An ASSERT, because the loops below read both images by the same coordinates.
      ASSERT_EQ(now.size(), see_through.size());
      for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x)
          ASSERT_TRUE(test::pixel_near(now, x, y, see_through.pixelColor(x, y), 1)) << x << ", " << y;

      // Moved or resized, it is see-through until it has taken the new backdrop.
      card.resize(460, 70);
      // Applies the new geometry at once instead of waiting for the event loop, so the strip
      // already has its new size when the next line looks at it.
      layout->activate();
      EXPECT_FALSE(strip->testAttribute(Qt::WA_OpaquePaintEvent));
      // Paints the card at its new size; the backdrop is then taken again when the events run.
      card.grab();
      QCoreApplication::processEvents();
      EXPECT_EQ(strip->testAttribute(Qt::WA_OpaquePaintEvent), opaque);
    }
  });
}

}  // namespace
}  // namespace brilvane
