/*
 * Checks a checkable button that shows a palette as bands of colour. The band geometry is tested
 * alone, as a function of the inner rectangle, the number of colours and the direction. The widget
 * tests then cover the stored colours and the painting, which lays a dark face first, the bands
 * over it and an edge ring that changes with the checked state. Sample points are taken from the
 * geometry, so a change to the band rule also moves the points to sample.
 */
#include "ui/widgets/palette_swatch_button.h"

#include <gtest/gtest.h>

#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

TEST(SwatchSegments, WorkedSizes) {
  const struct {
    QSize size;
    int count;
    bool horizontal;
    std::vector<QRect> segments;
  } cases[] = {
      {{24, 24}, 1, false, {{1, 1, 23, 22}}},
      {{24, 24}, 1, true, {{1, 1, 22, 23}}},
      {{40, 32}, 4, true, {{1, 1, 38, 7}, {1, 8, 38, 7}, {1, 16, 38, 7}, {1, 23, 38, 8}}},
      {{62, 34}, 3, false, {{1, 1, 20, 32}, {21, 1, 20, 32}, {41, 1, 21, 32}}},
      {{100, 34}, 3, false, {{1, 1, 32, 32}, {33, 1, 32, 32}, {66, 1, 33, 32}}},
      {{4, 34}, 4, false, {{1, 1, 0, 32}, {1, 1, 0, 32}, {2, 1, 0, 32}, {2, 1, 1, 32}}},  // only the last shows
  };
  for (const auto& c : cases) {
    // Takes one pixel off each side, so a 40 x 32 button divides an area of 38 x 30.
    const QRect inner = QRect(QPoint(0, 0), c.size).adjusted(1, 1, -1, -1);
    std::vector<QRect> segments;
    // With 4 bands in 30 pixels the step is 7.5: starts are cut to 1, 8, 16 and 23, each band is 7
    // high and the last gets one pixel more. The cut leaves row 15 free. When horizontal is true
    // the bands stack from top to bottom.
    for (int i = 0; i < c.count; ++i) segments.push_back(swatch_segment(inner, c.count, i, c.horizontal));
    EXPECT_EQ(segments, c.segments) << c.size.width() << "x" << c.size.height() << " " << c.count;
  }
}

TEST(PaletteSwatchButton, KeepsItsColoursAsACopyAndFallsBackToRed) {
  BRILVANE_WIDGET_TEST([] {
    PaletteSwatchButton empty({});
    // An empty list is replaced by a single red, so there is at least one band to draw.
    EXPECT_EQ(empty.colors(), (std::vector<ColorTriple>{{255, 0, 0}}));
    PaletteSwatchButton wild({{300, -5, 0}, {1, 2, 3}}, true);
    std::vector<ColorTriple> copy = wild.colors();
    // Changing the returned list must not reach the button; the next check would see black if it
    // did.
    copy[0] = {0, 0, 0};
    EXPECT_EQ(wild.colors(), (std::vector<ColorTriple>{{300, -5, 0}, {1, 2, 3}})) << "stored unclamped, copied out";
    EXPECT_TRUE(wild.horizontal());
    EXPECT_TRUE(wild.isCheckable());
    EXPECT_TRUE(wild.isFlat());
    EXPECT_EQ(wild.minimumHeight(), 34);
    EXPECT_EQ(wild.cursor().shape(), Qt::PointingHandCursor);
    wild.click();
    EXPECT_TRUE(wild.isChecked()) << "a click toggles";
  });
}

TEST(PaletteSwatchButton, PaintsBandsGapsAndTheCheckedRing) {
  BRILVANE_WIDGET_TEST([] {
    const std::vector<ColorTriple> colors{{255, 46, 128}, {255, 18, 102}, {198, 86, 255}, {104, 196, 255}};
    PaletteSwatchButton combo(colors, true);
    // The constructor sets a minimum height of 34, and Qt holds resize to the minimum, so it must
    // be lowered before a height of 32 can take effect.
    combo.setMinimumHeight(32);  // as the palette page sizes its combination swatches
    combo.resize(40, 32);        // bands at y 1, 8, 16 and 23; row 15 belongs to none
    const QColor face = test::over(test::PROBE_BACKGROUND, QColor(12, 16, 28, 110));
    // The face is itself translucent, so a band is blended over the already blended face.
    const auto band = [&](const ColorTriple& c, int alpha) {
      return test::over(face, QColor(c[0], c[1], c[2], alpha));
    };
    QImage image = test::render_widget(combo);
    EXPECT_TRUE(test::pixel_near(image, 20, 4, band(colors[0], 235)));
    EXPECT_TRUE(test::pixel_near(image, 20, 11, band(colors[1], 235)));
    EXPECT_TRUE(test::pixel_near(image, 20, 19, band(colors[2], 235)));
    EXPECT_TRUE(test::pixel_near(image, 20, 27, band(colors[3], 235)));
    EXPECT_TRUE(test::pixel_near(image, 20, 15, face)) << "the gap row shows the dark face";
    // Kept from the unchecked state, so the ring test measures a change at the same pixel and does
    // not depend on an exact ring colour.
    const QColor plain_edge = image.pixelColor(20, 0);

    combo.setChecked(true);
    image = test::render_widget(combo);
    const QColor ring = image.pixelColor(20, 0);
    EXPECT_GT(ring.blue(), plain_edge.blue() + 40) << "the checked ring is a strong light blue";
    EXPECT_GT(ring.blue(), ring.red() + 60);

    combo.setEnabled(false);
    image = test::render_widget(combo);
    const QColor dim_face = test::over(test::PROBE_BACKGROUND, QColor(12, 16, 28, 70));
    // Disabling lowers two alphas, the face from 110 to 70 and the bands from 235 to 130. The
    // button is still checked here, so the sample is taken inside the first band, away from the
    // ring.
    EXPECT_TRUE(test::pixel_near(image, 20, 4, test::over(dim_face, QColor(255, 46, 128, 130))));
  });
}

}  // namespace
}  // namespace brilvane
