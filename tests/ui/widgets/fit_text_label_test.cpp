/*
 * Checks text that shrinks to fit its label. The pure search is tried first with a made-up width
 * function, then the label is driven with real fonts. The label refits both on a new text and on a
 * new size, and keeps the fitted font and shown text apart from its own font and full text. Widths
 * are measured with the test machine's fonts, so the label tests derive their limits from measured
 * text instead of fixed pixel counts.
 */
#include "ui/widgets/fit_text_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

TEST(TextFit, LargestSizeThatFitsElseTheMinimumElided) {
  const auto ten_per_pixel = [](int size) { return size * 10; };
  const struct {
    int base, minimum, available;
    TextFit fit;
  } cases[] = {
      {16, 10, 200, {16, false}},  // room to spare: never beyond the base
      {16, 10, 130, {13, false}},
      {16, 10, 100, {10, false}},  // exactly as wide as the room still fits
      {16, 10, 99, {10, true}},
      {5, 10, 500, {10, true}},    // base below the minimum: nothing is tried
      {10, 10, 100, {10, false}},
  };
  for (const auto& c : cases) {
    const TextFit fit = fit_text_pixel_size(c.base, c.minimum, c.available, ten_per_pixel);
    EXPECT_EQ(fit.pixel_size, c.fit.pixel_size) << c.base << " " << c.minimum << " " << c.available;
    EXPECT_EQ(fit.elided, c.fit.elided) << c.base << " " << c.minimum << " " << c.available;
  }
}

// Measures the advance width, against which the fitted font is compared below.
int text_width(const QString& text, const QFont& font) { return QFontMetrics(font).horizontalAdvance(text); }

TEST(FitTextLabel, ShrinksToTheLargestFittingPixelSize) {
  BRILVANE_WIDGET_TEST([] {
    QWidget host;  // a shown parent delivers every resize of the label at once
    host.resize(2100, 100);
    host.show();
    FitTextLabel& title = *new FitTextLabel(&host, 10, 16);
    title.show();
    const QString text = "Monitor light strip";
    QFont base = title.font();
    base.setPixelSize(16);
    // Three quarters of the width needed at size 16 forces a smaller size, yet leaves enough room
    // for one at or above the minimum of 10.
    title.resize(text_width(text, base) * 3 / 4, 24);
    title.setText(text);
    // Two pixels of the label's width are not available to the text.
    const int available = title.width() - 2;
    ASSERT_TRUE(title.display_font().has_value());
    const QFont shown = *title.display_font();
    EXPECT_LT(shown.pixelSize(), 16);
    EXPECT_GE(shown.pixelSize(), 10);
    EXPECT_LE(text_width(text, shown), available);
    // Showing that the next size up is too wide proves the search stopped at the largest fit, not
    // merely at one that fits.
    QFont one_larger = shown;
    one_larger.setPixelSize(shown.pixelSize() + 1);
    EXPECT_GT(text_width(text, one_larger), available) << "the largest size that fits";
    EXPECT_EQ(title.display_text(), text);
    EXPECT_EQ(title.text(), text) << "QLabel's own text is the shown text";
    EXPECT_EQ(title.toolTip(), text);
    EXPECT_NE(title.font().pixelSize(), shown.pixelSize()) << "the label's own font is left alone";

    title.resize(2000, 24);  // growing never goes beyond the base
    EXPECT_EQ(title.display_font()->pixelSize(), 16);
  });
}

TEST(FitTextLabel, TooLongForTheMinimumIsElidedWithTheFullTextAsTooltip) {
  BRILVANE_WIDGET_TEST([] {
    FitTextLabel detail(nullptr, 9, 12);
    // The width is set before the text, so the fit made by setText already sees the 60 pixels.
    detail.resize(60, 20);
    const QString text = "PC peripherals through the local server, three devices";
    detail.setText(text);
    // Eliding starts only after the size has gone down to the minimum, so the shown font is
    // exactly 9 here.
    EXPECT_EQ(detail.display_font()->pixelSize(), 9);
    EXPECT_NE(detail.display_text(), text);
    EXPECT_TRUE(detail.display_text().endsWith(QChar(0x2026))) << detail.display_text().toStdString();
    EXPECT_EQ(detail.toolTip(), text);
    // The unshortened text stays readable through fullText even though the shown text ends in an
    // ellipsis.
    EXPECT_EQ(detail.fullText(), text);

    detail.setText(QString());  // an empty text fits at the base and clears the tooltip
    EXPECT_EQ(detail.display_font()->pixelSize(), 12);
    EXPECT_EQ(detail.display_text(), "");
    EXPECT_EQ(detail.toolTip(), "");
  });
}

TEST(FitTextLabel, NarrowLabelShowsTheTextUnfittedAndKeepsTheLastFont) {
  BRILVANE_WIDGET_TEST([] {
    QWidget host;
    host.resize(400, 100);
    host.show();
    FitTextLabel& label = *new FitTextLabel(&host, 10, 16);
    // A width of 2 leaves nothing once the two reserved pixels are taken off, so no size can be
    // measured.
    label.resize(2, 20);
    label.show();
    label.setText("Desk");
    EXPECT_EQ(label.display_text(), "Desk");
    EXPECT_FALSE(label.display_font().has_value()) << "nothing measured yet";
    // The resize alone brings the first fit; the text is not set again.
    label.resize(300, 20);
    EXPECT_EQ(label.display_font()->pixelSize(), 16);
    // Too narrow once more, but now a font from the earlier fit exists. The new text must appear
    // whole, and that font must stay instead of being cleared.
    label.resize(1, 20);
    label.setText("Desk light");
    EXPECT_EQ(label.display_text(), "Desk light");
    EXPECT_EQ(label.display_font()->pixelSize(), 16);
  });
}

TEST(FitTextLabel, BaseSizeComesFromTheFontOnceAndSizesHaveFloors) {
  BRILVANE_WIDGET_TEST([] {
    // The minimum is raised from 3 to 7 and the negative base becomes 0.
    FitTextLabel floors(nullptr, 3, -5);
    EXPECT_EQ(floors.min_pixel_size(), 7);
    EXPECT_EQ(floors.base_pixel_size(), 0);

    FitTextLabel label;
    QFont font = label.font();
    font.setPixelSize(20);
    label.setFont(font);
    label.resize(400, 30);
    label.setText("Wireless");
    EXPECT_EQ(label.base_pixel_size(), 20);
    EXPECT_EQ(label.display_font()->pixelSize(), 20);
    font.setPixelSize(30);
    // Setting a larger font after the first fit must not move the base, so the size stays 20
    // although the label's font now asks for 30.
    label.setFont(font);
    label.setText("Wireless");
    EXPECT_EQ(label.base_pixel_size(), 20) << "taken once, at the first fit";

    FitTextLabel by_points;
    QFont points = by_points.font();
    // After setPointSize, QFont reports a pixel size of -1, so the base has to come from the point
    // size.
    points.setPointSize(13);
    by_points.setFont(points);
    by_points.resize(400, 30);
    by_points.setText("x");
    EXPECT_EQ(by_points.base_pixel_size(), 13) << "a point size taken as a pixel count";
  });
}

}  // namespace
}  // namespace brilvane
