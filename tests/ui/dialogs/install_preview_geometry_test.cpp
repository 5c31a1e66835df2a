/*
 * Checks the preview's layout and glow arithmetic against hand-worked numbers, without creating a
 * widget. The monitor rectangle follows from the widget and caption sizes and the controls are
 * placed round it, while the glow, sheen, note, help column and stand are worked out from a given
 * monitor rectangle. Expected values follow Qt's integer rectangles, whose right() and bottom()
 * are the last pixel inside: 480 px from x 300 end at 779.
 */
#include "ui/dialogs/install_preview_geometry.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

// The control sizes the preview gives its controls, with both captions 40 px wide.
PreviewControlSizes sizes_with_captions(int caption_width) {
  // Filled by position: two spin boxes, four buttons, two captions. All are QSize, so a reordered
  // field would still compile.
  const QSize spin(64, 30), button(38, 30), caption(caption_width, 26);
  return {spin, spin, button, button, button, button, caption, caption};
}

TEST(InstallPreviewLayout, MonitorRectanglesOfTheWorkedSizes) {
  struct Row {
    QSize widget;
    int caption;
    QRect expected;
  };
  // The height limit is 58 % of the widget's height, cut: 455 x 0.58 = 263.9 gives 263, and 263 x
  // 16 / 9 gives the width 467. A wider caption pushes the monitor left pixel for pixel: 122 - 60
  // = 62 for caption 100, but 12 for caption 150, which is raised to 24. The pairs 877/878 and
  // 999/1000 straddle a change of rule, so they belong together.
  const std::vector<Row> rows = {
      {{620, 455}, 40, {122, 104, 320, 180}},  // the right limit reaches into the help band
      {{620, 455}, 100, {62, 104, 320, 180}},
      {{620, 455}, 150, {24, 104, 320, 180}},  // the floor of 24 wins
      {{1100, 455}, 40, {300, 104, 467, 263}},
      {{800, 455}, 40, {230, 104, 392, 220}},  // lifted to the help band
      {{877, 455}, 40, {230, 104, 469, 263}},
      {{878, 455}, 40, {230, 104, 467, 263}},  // 264 > 263: the width follows the height
      {{999, 455}, 40, {250, 104, 467, 263}},
      {{1000, 455}, 40, {300, 104, 467, 263}},
      {{999, 600}, 40, {230, 138, 591, 332}},
      {{1000, 600}, 40, {300, 138, 522, 293}},
      {{2000, 800}, 40, {572, 184, 823, 463}},  // 800 x 0.58 is just under 464
  };
  for (const Row& row : rows)
    EXPECT_EQ(_monitor_rect(row.widget, sizes_with_captions(row.caption)), row.expected)
        << row.widget.width() << " x " << row.widget.height() << ", caption " << row.caption;
}

TEST(InstallPreviewLayout, ControlsRoundTheMonitor) {
  struct Row {
    QSize widget;
    int caption;
    PreviewControlPlacement expected;
  };
  // In the first row the monitor's centre is x 281, so the 64 px spin box starts at 249; its right
  // edge 441 plus 36 puts the vertical group at 477.
  const std::vector<Row> rows = {
      {{620, 455}, 40, {{249, 52}, {197, 52}, {325, 54}, {379, 52}, {477, 178}, {477, 136}, {477, 220}, {557, 180}}},
      {{1100, 455}, 40, {{501, 52}, {449, 52}, {577, 54}, {631, 52}, {802, 220}, {802, 178}, {802, 262}, {882, 222}}},
  };
  for (const Row& row : rows) {
    const PreviewControlPlacement at = place_preview_controls(row.widget, sizes_with_captions(row.caption));
    EXPECT_EQ(at.h_spin, row.expected.h_spin);
    EXPECT_EQ(at.h_minus, row.expected.h_minus);
    EXPECT_EQ(at.h_label, row.expected.h_label);
    EXPECT_EQ(at.h_plus, row.expected.h_plus);
    EXPECT_EQ(at.v_spin, row.expected.v_spin);
    EXPECT_EQ(at.v_plus, row.expected.v_plus);
    EXPECT_EQ(at.v_minus, row.expected.v_minus);
    EXPECT_EQ(at.v_label, row.expected.v_label);
  }
  // The monitor at x 24 ends at 343, which would put the group at 379; 368 + 64 + 16 + 150 = 598
  // keeps it 22 px inside the widget.
  EXPECT_EQ(place_preview_controls({620, 455}, sizes_with_captions(150)).v_spin.x(), 368)
      << "with wide captions the widget's right edge bounds the vertical group";
}

TEST(InstallPreviewGlow, PulseAndTruncatedColours) {
  EXPECT_EQ(glow_factor(0.0), 0.0);
  EXPECT_EQ(glow_factor(0.5), 1.0);
  EXPECT_NEAR(glow_factor(1.0), 0.0, 1e-15);
  EXPECT_EQ(glow_colour({0, 255, 0}, 95, glow_factor(0.0)), QColor(0, 0, 0, 0));
  EXPECT_EQ(glow_colour({0, 255, 0}, 95, glow_factor(0.5)), QColor(0, 255, 0, 95));
  EXPECT_EQ(glow_colour({0, 80, 255}, 105, glow_factor(0.5)), QColor(0, 80, 255, 105));
  // The factor here is about a quarter: 63.75 becomes 63 and 23.75 becomes 23.
  EXPECT_EQ(glow_colour({0, 255, 0}, 95, glow_factor(1.0 / 6.0)), QColor(0, 63, 0, 23)) << "cut, not rounded";
  // With no glow the base alpha 10 adds nothing, and the fourth argument alone gives the 40.
  EXPECT_EQ(glow_colour({255, 0, 0}, 10, 0.0, 40).alpha(), 40);
}

TEST(InstallPreviewGlow, BarsAndLinesForThreeAndFourEdges) {
  const QRect tv(300, 105, 480, 270);
  const auto four = glow_bars(tv, 4);
  ASSERT_EQ(four.size(), 4u);
  // The bar starts 20 px above the monitor and is 30 px high, so its last 10 rows lie over the
  // monitor.
  EXPECT_EQ(four[0].rect, QRect(322, 85, 436, 30));
  EXPECT_EQ(four[1].rect, QRect(322, 366, 436, 30)) << "the bottom bar";
  EXPECT_EQ(four[1].rgb, (std::array<int, 3>{255, 220, 0}));
  EXPECT_EQ(four[2].rect, QRect(276, 123, 32, 234));
  EXPECT_EQ(four[3].rect, QRect(771, 123, 32, 234));
  EXPECT_EQ(four[3].alpha, 105);
  const auto three = glow_bars(tv, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].rect, QRect(328, 85, 424, 30));

  const auto lines = edge_lines(tv, 4);
  ASSERT_EQ(lines.size(), 4u);
  // Lines come as top, left, right, bottom, but bars as top, bottom, left, right, so an index does
  // not mean the same edge in both.
  EXPECT_EQ(lines[0].line, QLine(754, 103, 325, 103));
  EXPECT_EQ(lines[1].line, QLine(298, 121, 298, 358));
  EXPECT_EQ(lines[2].line, QLine(781, 358, 781, 121));
  EXPECT_EQ(lines[3].line, QLine(325, 376, 754, 376));
  EXPECT_EQ(edge_lines(tv, 3).size(), 3u);
  EXPECT_EQ(edge_lines(tv, 3)[0].line, lines[0].line) << "the top line keeps its inset";
}

TEST(InstallPreviewTexts, WorkedExample) {
  const QRect tv(300, 105, 480, 270);
  const auto shine = preview_sheen(tv);
  // The slanted side runs from 62 % of the width at the top (300 + 297.6) to 52 % at the bottom
  // (300 + 249.6).
  EXPECT_NEAR(shine[0].x(), 597.6, 1e-9);
  EXPECT_EQ(shine[0].y(), 111);
  EXPECT_EQ(shine[1], QPointF(771, 111));
  EXPECT_EQ(shine[2], QPointF(771, 366));
  EXPECT_NEAR(shine[3].x(), 549.6, 1e-9);
  EXPECT_EQ(shine[3].y(), 366);
  EXPECT_EQ(front_note_rect(tv), QRect(405, 221, 268, 30));
  EXPECT_EQ(front_note_rect(tv, 268), QRect(405, 221, 268, 30));
  EXPECT_EQ(front_note_rect(tv, 269), QRect(312, 221, 456, 30)) << "a long note gets the screen's width";
  const HelpColumn column = help_column(tv, 455);
  EXPECT_EQ(column.rect, QRect(34, 111, 212, 322));
  EXPECT_EQ(column.rect.bottom(), 432);
  EXPECT_EQ(column.point_size, 9);
  const auto stand = preview_stand(tv);
  EXPECT_EQ(stand[0], QLine(539, 378, 539, 398));
  EXPECT_EQ(stand[1], QLine(505, 399, 573, 399));
}

TEST(InstallPreviewTexts, HelpColumnWidthAndFont) {
  // The width is the monitor's left less 88, but at least 118: 248 gives 160, and 100 would give
  // 12. The larger font needs a width of 160.
  const std::vector<std::tuple<int, int, int>> rows = {{247, 159, 8}, {248, 160, 9}, {206, 118, 8}, {100, 118, 8}};
  for (const auto& [left, width, points] : rows) {
    const HelpColumn column = help_column(QRect(left, 104, 320, 180), 455);
    EXPECT_EQ(column.rect.width(), width) << left;
    EXPECT_EQ(column.point_size, points) << left;
  }
  // A monitor starting below the widget's end would give a negative height, which is raised to 0.
  EXPECT_EQ(help_column(QRect(300, 500, 320, 180), 455).rect.height(), 0);
}

}  // namespace
}  // namespace brilvane
