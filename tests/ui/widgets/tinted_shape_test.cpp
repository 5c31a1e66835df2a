#include "ui/widgets/tinted_shape.h"

#include <gtest/gtest.h>

#include <QImage>
#include <iterator>
#include <random>
#include <vector>

namespace brilvane {
namespace {

// A canvas of opaque and translucent premultiplied pixels, and a shape of every coverage.
QImage random_image(QSize size, std::mt19937& random, bool coverage) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const int alpha = coverage || random() % 3 == 0 ? static_cast<int>(random() % 256) : 255;
      const auto channel = [&] { return alpha == 0 ? 0 : static_cast<int>(random() % (alpha + 1)); };
      const QRgb pixel = coverage ? qRgba(alpha, alpha, alpha, alpha) : qRgba(channel(), channel(), channel(), alpha);
      image.setPixel(x, y, pixel);
    }
  return image;
}

// Rows are tinted several pixels at a time where the processor allows: whatever the width, offset
// and clip, the result equals tinting each column on its own, to the bit.
TEST(TintedShape, RunsOfPixelsBlendAsSinglePixelsDo) {
  std::mt19937 random(7);
  struct Case {
    QSize shape;
    QPoint at;
    QRect clip;
    uint32_t alpha;
  };
  const Case cases[] = {
      {{1, 3}, {2, 2}, {0, 0, 40, 20}, 255},   {{4, 4}, {0, 0}, {0, 0, 40, 20}, 255},
      {{7, 5}, {3, 1}, {0, 0, 40, 20}, 60},    {{13, 6}, {-2, -1}, {0, 0, 40, 20}, 230},
      {{33, 9}, {5, 4}, {9, 0, 11, 20}, 128},  {{38, 12}, {30, 10}, {0, 0, 40, 20}, 0},
      {{17, 3}, {1, 8}, {0, 9, 40, 1}, 1},     {{40, 20}, {0, 0}, {0, 0, 40, 20}, 245},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (uint32_t alpha = 0; alpha < 256; ++alpha) all.push_back({{37, 20}, {1, 0}, {0, 0, 40, 20}, alpha});
  for (const Case& c : all) {
    const QImage canvas = random_image({40, 20}, random, false);
    const QImage shape = random_image(c.shape, random, true);
    const QRgb colour = qRgb(static_cast<int>(random() % 256), static_cast<int>(random() % 256), 200);
    QImage whole = canvas.copy(), by_column = canvas.copy();
    tint_into(whole, shape, c.at, colour, c.alpha, c.clip);
    for (int x = c.clip.left(); x <= c.clip.right(); ++x)
      tint_into(by_column, shape, c.at, colour, c.alpha, QRect(x, c.clip.top(), 1, c.clip.height()));
    EXPECT_EQ(whole, by_column) << c.shape.width() << "x" << c.shape.height() << " at alpha " << c.alpha;
  }
}

// The blend is source over: the colour through full coverage replaces the pixel, no coverage
// leaves it, and nothing outside the clip changes.
TEST(TintedShape, BlendsTheColourThroughTheCoverageWithinTheClip) {
  QImage canvas(8, 1, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(qRgba(0, 0, 40, 255));
  QImage shape(8, 1, QImage::Format_ARGB32_Premultiplied);
  for (int x = 0; x < 8; ++x) shape.setPixel(x, 0, x % 2 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 0));
  tint_into(canvas, shape, {0, 0}, qRgb(200, 100, 0), 255, QRect(0, 0, 6, 1));
  for (int x = 0; x < 8; ++x) {
    const QRgb expected = x % 2 && x < 6 ? qRgba(200, 100, 0, 255) : qRgba(0, 0, 40, 255);
    EXPECT_EQ(canvas.pixel(x, 0), expected) << x;
  }
  // Half coverage at half strength: a quarter of the colour over three quarters of the pixel.
  canvas.fill(qRgba(0, 0, 200, 255));
  shape.fill(qRgba(128, 128, 128, 128));
  tint_into(canvas, shape, {0, 0}, qRgb(200, 0, 0), 128, canvas.rect());
  const QColor blended = canvas.pixelColor(5, 0);
  EXPECT_NEAR(blended.red(), 50, 1);
  EXPECT_NEAR(blended.blue(), 150, 1);
  EXPECT_EQ(blended.alpha(), 255);
}

}  // namespace
}  // namespace brilvane
