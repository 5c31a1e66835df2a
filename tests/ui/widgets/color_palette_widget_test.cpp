/*
 * Checks a colour field from its arithmetic up to the widget: HSV conversion, the pixels of the
 * field, the mapping between points and colours, and then picking and painting. Hue runs from left
 * to right and saturation from top to bottom, with the value fixed at 1 in the field. The widget
 * tests use sizes whose field rectangle is known, so the expected colours can be worked out by
 * hand. Picks are observed through the colorChanged signal, collected in a log.
 */
#include "ui/widgets/color_palette_widget.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Components are cut, not rounded: hue 1/12 lies halfway from red to yellow, so green is 0.5 x 255
// = 127.5 and becomes 127. Hues outside 0 to 1 lose their whole turns, so -1/6 equals 5/6
// (magenta) and 1.5 equals 0.5 (cyan).
TEST(HsvToRgb, ComponentsAreTruncatedAndHuesWrap) {
  const struct {
    float h, s, v;
    ColorTriple rgb;
  } cases[] = {
      {0.0f, 1.0f, 1.0f, {255, 0, 0}},       {1.0f, 1.0f, 1.0f, {255, 0, 0}},    // hue 1 is hue 0
      {1.0f / 6, 1.0f, 1.0f, {255, 255, 0}}, {1.0f / 3, 1.0f, 1.0f, {0, 255, 0}}, {0.5f, 1.0f, 1.0f, {0, 255, 255}},
      {2.0f / 3, 1.0f, 1.0f, {0, 0, 255}},   {-1.0f / 6, 1.0f, 1.0f, {255, 0, 255}},  // below 0 wraps
      {1.5f, 1.0f, 1.0f, {0, 255, 255}},     {0.0f, 0.5f, 1.0f, {255, 127, 127}},  // 0.5 gives 127
      {0.25f, 0.0f, 1.0f, {255, 255, 255}},  {0.0f, 0.0f, 0.5f, {127, 127, 127}}, {0.7f, 0.3f, 0.0f, {0, 0, 0}},
      {1.0f / 12, 1.0f, 1.0f, {255, 127, 0}},
  };
  // The function takes one array per component and returns interleaved bytes, three per colour, so
  // the cases are split up on the way in and flattened for the comparison.
  std::vector<float> h, s, v;
  std::vector<uint8_t> expected;
  for (const auto& c : cases) {
    h.push_back(c.h);
    s.push_back(c.s);
    v.push_back(c.v);
    for (int component : c.rgb) expected.push_back(static_cast<uint8_t>(component));
  }
  EXPECT_EQ(_hsv_to_rgb(h, s, v), expected);
  EXPECT_EQ(hsv_color(0.5, 1.0, 1.0), (ColorTriple{0, 255, 255}));
  // Passes only two values against the full list of hues; arrays of unequal length must be
  // refused.
  EXPECT_THROW(_hsv_to_rgb(h, s, std::span<const float>(v).first(2)), std::invalid_argument);
}

// Both ends of each axis are included, so with width 7 the hue is x / 6 and with height 3 the
// saturation is y / 2. Column 2 is therefore hue 1/3 (green), and row 1 is half saturated, giving
// 127 in red's two other components.
TEST(ColorFieldImage, TopRowWhiteBottomRowFullHuesBothEndColumnsRed) {
  const int w = 7, h = 3;
  const std::vector<uint8_t> pixels = color_field_pixels(w, h);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 3));
  const auto at = [&](int x, int y) {
    // Rows follow each other without padding, three bytes to a pixel.
    const size_t i = static_cast<size_t>((y * w + x) * 3);
    return ColorTriple{pixels[i], pixels[i + 1], pixels[i + 2]};
  };
  for (int x = 0; x < w; ++x) EXPECT_EQ(at(x, 0), (ColorTriple{255, 255, 255})) << x;
  EXPECT_EQ(at(0, 2), (ColorTriple{255, 0, 0}));
  EXPECT_EQ(at(2, 2), (ColorTriple{0, 255, 0}));  // hue 1/3
  EXPECT_EQ(at(3, 2), (ColorTriple{0, 255, 255}));
  EXPECT_EQ(at(6, 2), (ColorTriple{255, 0, 0}));
  EXPECT_EQ(at(0, 1), (ColorTriple{255, 127, 127}));
}

TEST(ColorFieldGeometry, PicksClampOntoTheFieldAndTheMarkerStaysInside) {
  // An 8 pixel margin on each side leaves 617 - 16 = 601 by 166 - 16 = 150.
  const QRect field = color_field_rect({617, 166});
  EXPECT_EQ(field, QRect(8, 8, 601, 150));
  const struct {
    QPoint pos;
    double hue, saturation;
  } picks[] = {
      {{8, 8}, 0.0, 0.0},   {{608, 157}, 1.0, 1.0},   {{308, 157}, 0.5, 1.0},
      {{2, 3}, 0.0, 0.0},   {{900, -40}, 1.0, 0.0},   {{8, 82}, 0.0, 74.0 / 149},
  };
  // Hue is (x - 8) / 600 and saturation (y - 8) / 149, after clamping to the field. So x = 308
  // gives 300 / 600 = 0.5, and (900, -40) is treated as the top right corner: hue 1, saturation 0.
  for (const auto& p : picks) {
    const HueSaturation picked = color_field_pick(field, p.pos);
    EXPECT_DOUBLE_EQ(picked.hue, p.hue) << p.pos.x() << "," << p.pos.y();
    EXPECT_DOUBLE_EQ(picked.saturation, p.saturation) << p.pos.x() << "," << p.pos.y();
  }
  // With a width of 1 the divisor, width less one, would be 0, so this case needs its own answer.
  EXPECT_DOUBLE_EQ(color_field_pick(QRect(8, 8, 1, 50), {30, 20}).hue, 0.0) << "a one-pixel field is all hue 0";
  // Halfway down a field whose height less one is even: saturation 0.5, so (255, 127, 127).
  const HueSaturation half = color_field_pick(QRect(8, 8, 601, 151), {8, 83});
  EXPECT_DOUBLE_EQ(half.saturation, 0.5);
  EXPECT_EQ(hsv_color(half.hue, half.saturation, 1.0), (ColorTriple{255, 127, 127}));

  const struct {
    double hue, saturation;
    QPoint centre;
  } markers[] = {
      {0.0, 1.0, {24, 141}},  // 16 in from the left and bottom edges
      {0.5, 0.5, {308, 82}},
      {1.0, 0.0, {592, 24}},
  };
  // The centre is held 16 pixels inside the field, whose last column is 608 and last row 157: hue
  // 1 gives 608 - 16 = 592 and saturation 1 gives 157 - 16 = 141. The middle case falls between
  // pixels, 8 + 74.5 = 82.5, and is expected at 82.
  for (const auto& m : markers) EXPECT_EQ(color_field_marker(field, m.hue, m.saturation), m.centre) << m.hue;
  // On a 20 pixel field the bounds cross: the lower is 8 + 16 = 24 and the upper 27 - 16 = 11.
  EXPECT_EQ(color_field_marker(QRect(8, 8, 20, 20), 1.0, 1.0), QPoint(24, 24)) << "the lower bound wins";
}

// Collects emitted colours in order. The connection captures this object's address, so a log must
// stay where it was built for as long as the field may emit.
struct PickLog {
  std::vector<ColorTriple> colors;
  explicit PickLog(ColorPaletteWidget& field) {
    QObject::connect(&field, &ColorPaletteWidget::colorChanged, [this](ColorTriple rgb) { colors.push_back(rgb); });
  }
};

TEST(ColorPaletteWidget, PressAndDragPickTheColourUnderThePointer) {
  BRILVANE_WIDGET_TEST([] {
    ColorPaletteWidget field;
    field.resize(617, 166);  // a 601 x 150 field
    EXPECT_EQ(field.current_color(), (ColorTriple{255, 0, 0}));
    EXPECT_EQ(field.minimumHeight(), 150);
    PickLog log(field);

    test::send_mouse(field, QEvent::MouseButtonPress, QPointF(308, 157), Qt::LeftButton, Qt::LeftButton);
    test::send_mouse(field, QEvent::MouseMove, QPointF(8.4, 7.6), Qt::NoButton, Qt::LeftButton);
    test::send_mouse(field, QEvent::MouseMove, QPointF(8, 8), Qt::NoButton, Qt::LeftButton);  // same pixel again
    // Clamps to the bottom left corner (8, 157), hue 0 at full saturation, which is the red that
    // ends the expected list.
    test::send_mouse(field, QEvent::MouseMove, QPointF(-300, 900), Qt::NoButton, Qt::LeftButton);  // off the widget
    test::send_mouse(field, QEvent::MouseButtonRelease, QPointF(-300, 900), Qt::LeftButton, Qt::NoButton);
    // White appears twice, so a move emits even when the colour stays the same. The release adds
    // no fifth entry.
    EXPECT_EQ(log.colors, (std::vector<ColorTriple>{{0, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 0, 0}}));

    log.colors.clear();
    test::send_mouse(field, QEvent::MouseButtonPress, QPointF(308, 157), Qt::RightButton, Qt::RightButton);
    test::send_mouse(field, QEvent::MouseMove, QPointF(300, 100), Qt::NoButton, Qt::RightButton);
    test::send_mouse(field, QEvent::MouseButtonPress, QPointF(308, 157), Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_TRUE(log.colors.empty()) << "only the left button picks";
    // No new left press comes first, so a move is judged by the buttons held at that moment and
    // not by a remembered press.
    test::send_mouse(field, QEvent::MouseMove, QPointF(8, 82), Qt::NoButton, Qt::RightButton | Qt::LeftButton);
    // Saturation 74/149, a little under one half: 255 x 0.503 = 128.3.
    EXPECT_EQ(log.colors, (std::vector<ColorTriple>{{255, 128, 128}})) << "the left button joined the drag";
  });
}

TEST(ColorPaletteWidget, SetColorMovesTheMarkerSilentlyAndAPickIsAtFullValue) {
  BRILVANE_WIDGET_TEST([] {
    ColorPaletteWidget field;
    field.resize(617, 166);
    PickLog log(field);
    // Grey has equal components, so hue and saturation are 0 and only the value, 128 / 255,
    // carries the brightness.
    field.set_color({128, 128, 128});
    EXPECT_DOUBLE_EQ(field.hue(), 0.0) << "a grey has no hue";
    EXPECT_DOUBLE_EQ(field.saturation(), 0.0);
    EXPECT_NEAR(field.value(), 128.0 / 255, 1e-4);
    EXPECT_TRUE(log.colors.empty()) << "set_color never emits";
    field.set_color({0, 0, 0});
    EXPECT_EQ(field.current_color(), (ColorTriple{0, 0, 0}));

    // The field shows every colour at full value: a pick after a dark colour is the colour seen.
    test::send_mouse(field, QEvent::MouseButtonPress, QPointF(8, 157), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(log.colors, (std::vector<ColorTriple>{{255, 0, 0}}));
    // The value was 0 after black; the pick has to raise it to 1, or each colour picked from then
    // on would still come out black.
    EXPECT_DOUBLE_EQ(field.value(), 1.0);

    field.set_color({0, 128, 255});
    const ColorTriple back = field.current_color();
    // One step of difference is allowed because the colour goes through HSV and back, where
    // components are truncated.
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], (ColorTriple{0, 128, 255})[i], 1) << i;
  });
}

TEST(ColorPaletteWidget, PaintsTheFieldAndTheMarkerRings) {
  BRILVANE_WIDGET_TEST([] {
    ColorPaletteWidget field;
    field.resize(200, 170);  // field (8, 8, 184, 154)
    // The field's last row is 161, so full saturation puts the centre at 161 - 16 = 145, and hue 0
    // puts it at 8 + 16 = 24.
    field.set_color({255, 0, 0});  // marker at (24, 145)
    const QImage image = test::render_widget(field);
    EXPECT_TRUE(test::pixel_near(image, 100, 8, QColor(255, 255, 255))) << "top row white";
    // The field is 184 wide, so hue 1/3 lies 183 / 3 = 61 columns from its left edge.
    EXPECT_TRUE(test::pixel_near(image, 8 + 61, 161, QColor(0, 255, 0), 12)) << "bottom row at hue 1/3";
    // Column 190 is just short of the last one, 191: hue 182 / 183 leaves a trace of blue, about 8
    // of 255, which the tolerance of 12 absorbs.
    EXPECT_TRUE(test::pixel_near(image, 190, 161, QColor(255, 0, 0), 12)) << "bottom row at hue 1";
    EXPECT_TRUE(test::pixel_near(image, 3, 3, test::PROBE_BACKGROUND)) << "the margin shows no colour";
    // Pixel centres 8.5 from the marker's centre lie inside the white ring (radius 9, 3 wide) and
    // clear of the thin black ring at radius 10.
    EXPECT_TRUE(test::pixel_near(image, 24 + 8, 145, QColor(255, 255, 255), 30)) << "white ring, radius 9";
    EXPECT_TRUE(test::pixel_near(image, 24, 145 - 9, QColor(255, 255, 255), 30));
    // The pixel the thin black ring (radius 10) half covers mixes it with the white: a grey, not
    // the orange of the field there.
    const QColor outer = image.pixelColor(24 + 9, 145);
    EXPECT_LT(std::abs(outer.red() - outer.blue()), 20) << "the thin black ring round it";
    EXPECT_LT(outer.red(), 180) << "the thin black ring round it";
    const QColor inside = image.pixelColor(24, 145);
    // The field under the marker's centre is orange with full red, so a dark filling would fail
    // this check.
    EXPECT_GT(inside.red(), 200) << "the ring is not filled";

    ColorPaletteWidget tiny;
    // The two 8 pixel margins use up the whole width of 16, so the field is empty and the
    // background must show through.
    tiny.resize(16, 160);
    EXPECT_TRUE(test::pixel_near(test::render_widget(tiny), 8, 80, test::PROBE_BACKGROUND)) << "no field, no paint";
  });
}

}  // namespace
}  // namespace brilvane
