/*
 * Checks a preview of twenty lights placed around a screen outline. Layout and sampling are pure
 * functions, tested with exact rectangles and row numbers. The widget test then joins them: a
 * frame is set, each light picks a row of it, and pixels at known light positions are compared
 * with blended colours. Light numbers run clockwise from the top left, and both halves rely on
 * that order.
 */
#include "ui/widgets/palette_ring_preview.h"

#include <gtest/gtest.h>

#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

TEST(RingLayout, WorkedSize) {
  const RingLayout layout = ring_layout({320, 138});
  EXPECT_EQ(layout.panel, QRect(6, 6, 308, 126));
  // Lights 0 to 5 run right along the top, 6 to 9 down the right side, 10 to 15 left along the
  // bottom and 16 to 19 up the left side. Neighbours within a run are 21 pixels apart: an 18-pixel
  // light and a gap of 3.
  const std::array<QPoint, RING_LIGHT_COUNT> corners = {{{20, 20}, {41, 20}, {62, 20}, {83, 20}, {104, 20},
                                                         {125, 20}, {288, 36}, {288, 57}, {288, 78}, {288, 99},
                                                         {125, 106}, {104, 106}, {83, 106}, {62, 106}, {41, 106},
                                                         {20, 106}, {20, 99}, {20, 78}, {20, 57}, {20, 36}}};
  for (size_t i = 0; i < corners.size(); ++i) {
    EXPECT_EQ(layout.lights[i].topLeft(), corners[i]) << "light " << i;
    // Lights in the two rows lie flat and those in the two columns stand upright, so width and
    // height swap.
    const bool along_row = i < 6 || (i >= 10 && i < 16);
    EXPECT_EQ(layout.lights[i].size(), along_row ? QSize(18, 12) : QSize(12, 18)) << "light " << i;
  }
  EXPECT_EQ(layout.corner_marks,
            (std::array<QRect, 4>{QRect(18, 18, 10, 10), QRect(291, 18, 10, 10), QRect(18, 109, 10, 10),
                                  QRect(291, 109, 10, 10)}));
  EXPECT_EQ(layout.screen, QRect(36, 36, 247, 65));
  // At width 320 the screen is 247 wide, 73 less than the widget; at 90 that would leave 17, so
  // the floor of 20 applies.
  EXPECT_EQ(ring_layout({90, 138}).screen, QRect(36, 36, 20, 65)) << "the screen keeps a width of 20";
}

TEST(RingLayout, SampleRowsSpreadEvenlyWithHalvesToEven) {
  // Each row is idx x 59 / 19 rounded to the nearest: light 5 gives 15.53 and takes row 16, and
  // light 19 lands exactly on the last row, 59.
  const std::vector<size_t> sixty = {0, 3, 6, 9, 12, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 47, 50, 53, 56, 59};
  for (int idx = 0; idx < RING_LIGHT_COUNT; ++idx) {
    EXPECT_EQ(ring_sample_row(idx, RING_LIGHT_COUNT, 60), sixty[static_cast<size_t>(idx)]) << idx;
    EXPECT_EQ(ring_sample_row(idx, RING_LIGHT_COUNT, 1), 0u) << idx;
    // With two rows the value is idx / 19, which passes one half between light 9 (0.47) and light
    // 10 (0.53).
    EXPECT_EQ(ring_sample_row(idx, RING_LIGHT_COUNT, 2), idx < 10 ? 0u : 1u) << idx;
    EXPECT_EQ(ring_sample_row(idx, RING_LIGHT_COUNT, 20), static_cast<size_t>(idx)) << idx;
  }
  EXPECT_EQ(ring_sample_row(1, 3, 2), 0u) << "0.5 goes to 0";
  EXPECT_EQ(ring_sample_row(1, 3, 4), 2u) << "1.5 goes to 2";
  // Light numbers outside the ring are held to the first or last row, so the result can index the
  // frame.
  EXPECT_EQ(ring_sample_row(-3, 20, 5), 0u);
  EXPECT_EQ(ring_sample_row(40, 20, 5), 4u);
  EXPECT_EQ(ring_sample_row(1, 1, 5), 4u) << "a total below 2 divides by 1";
  // An empty frame has no row to give, which is reported as no value instead of row 0.
  EXPECT_EQ(ring_sample_row(0, 20, 0), std::nullopt);
}

TEST(PaletteRingPreview, PaintsTwentyLightsAroundTheScreen) {
  BRILVANE_WIDGET_TEST([] {
    PaletteRingPreview ring;
    EXPECT_EQ(ring.minimumHeight(), 138);
    EXPECT_EQ(ring._sample_color(7, 20), (Rgb{74, 98, 180}));
    // Neither an empty frame nor an absent one may replace the 60 colours the preview starts with.
    ring.set_frame(LedFrame{});
    ring.set_frame(std::nullopt);
    EXPECT_EQ(ring.frame().size(), 60u);

    ring.set_frame(LedFrame{{255, 0, 0}, {0, 255, 0}});  // lights 0-9 red, 10-19 green
    ring.resize(320, 138);
    const QImage image = test::render_widget(ring);
    const QColor panel = test::over(test::PROBE_BACKGROUND, QColor(12, 20, 42, 220));
    // Lights are blended over the panel colour, not over the bare background, so the expected
    // values are built in that order.
    const QColor red = test::over(panel, QColor(255, 0, 0, 235));
    const QColor green = test::over(panel, QColor(0, 255, 0, 235));
    EXPECT_TRUE(test::pixel_near(image, 50, 26, red)) << "light 1, top row";
    EXPECT_TRUE(test::pixel_near(image, 294, 66, red)) << "light 7, right column";
    EXPECT_TRUE(test::pixel_near(image, 50, 112, green)) << "light 14, bottom row";
    EXPECT_TRUE(test::pixel_near(image, 26, 66, green)) << "light 18, left column";
    // Light 1 covers x 41 to 58 and light 2 starts at 62, so x 60 must show the bare panel.
    EXPECT_TRUE(test::pixel_near(image, 60, 26, panel)) << "the gap between lights 1 and 2";
    const QColor screen = test::over(panel, QColor(232, 238, 248, 22));
    EXPECT_TRUE(test::pixel_near(image, 160, 70, screen)) << "inside the screen outline";
    EXPECT_TRUE(test::pixel_near(image, 2, 2, test::PROBE_BACKGROUND)) << "outside the panel";
  });
}

}  // namespace
}  // namespace brilvane
