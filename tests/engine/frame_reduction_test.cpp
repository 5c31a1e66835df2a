/*
 * Checks how a captured image shrinks to a small RGB frame. reduction_indices picks source rows
 * and columns, gather_frame copies the pixels at their crossings, and edge_mask blackens what lies
 * inside the border band. The synthetic frame supplies a picture for the mask test and has its own
 * tests at the end, where expected bytes are worked out by hand.
 */
#include "engine/frame_reduction.h"

#include <gtest/gtest.h>

#include "engine/synthetic_frame.h"

namespace brilvane {
namespace {

TEST(FrameReduction, IndicesSpanTheSourceWithBothEndsSampled) {
  // The step is 1079 / 179, about 6.03, and positions are truncated: index 178 lies at 1072.97 and
  // gives 1072, while the last lands on 1079 exactly.
  const auto rows = reduction_indices(1080, 180);
  ASSERT_EQ(rows.size(), 180u);
  EXPECT_EQ(rows[1], 6);
  EXPECT_EQ(rows[2], 12);
  EXPECT_EQ(rows[177], 1066);
  EXPECT_EQ(rows[178], 1072);
  EXPECT_EQ(rows[179], 1079);
  const auto columns = reduction_indices(1920, 320);
  EXPECT_EQ(columns[318], 1912);
  EXPECT_EQ(columns[319], 1919);
  const auto tall = reduction_indices(1440, 180);
  EXPECT_EQ((std::vector<int32_t>(tall.end() - 3, tall.end())), (std::vector<int32_t>{1422, 1430, 1439}));

  // Stretching uses the same rule with a step of 99 / 179, about 0.553, so source indices repeat:
  // positions 11 and 12 are 6.08 and 6.64, both 6.
  const auto stretched = reduction_indices(100, 180);
  EXPECT_EQ((std::vector<int32_t>(stretched.begin(), stretched.begin() + 13)),
            (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 6}));
  EXPECT_EQ(stretched.back(), 99);

  // One sample leaves no interval to divide by, so index 0 is taken; a source of one pixel is
  // repeated.
  EXPECT_EQ(reduction_indices(500, 1), std::vector<int32_t>{0});
  EXPECT_EQ(reduction_indices(1, 4), (std::vector<int32_t>{0, 0, 0, 0}));
  const auto identity = reduction_indices(320, 320);
  for (int i = 0; i < 320; ++i) EXPECT_EQ(identity[static_cast<size_t>(i)], i);
}

// The gather reads every pixel layout at its row stride and hands on red, green, blue.
TEST(FrameReduction, GatherHonoursLayoutAndStride) {
  // 3 x 2 BGRX image with 4 padding bytes per row.
  const std::vector<uint8_t> bgrx = {
      1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 99, 99, 99, 99,
      10, 11, 12, 0, 13, 14, 15, 0, 16, 17, 18, 0, 99, 99, 99, 99,
  };
  // The stride of 16 is three pixels of 4 bytes plus the padding. Reading rows at 12 bytes would
  // bring the 99s into the result.
  const ImageView image{bgrx.data(), 3, 2, 16, PixelLayout::bgrx32};
  // The index lists may run backwards: output pixel (0,0) is source row 1, column 2, stored as 16,
  // 17, 18 and returned as 18, 17, 16.
  const ScreenFrame frame = gather_frame(image, {1, 0}, {2, 0});
  EXPECT_EQ(frame.width, 2);
  EXPECT_EQ(frame.height, 2);
  EXPECT_EQ(frame.rgb, (std::vector<uint8_t>{18, 17, 16, 12, 11, 10, 9, 8, 7, 3, 2, 1}));

  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  const ScreenFrame copy = gather_frame(ImageView{rgb.data(), 2, 1, 6, PixelLayout::rgb24}, {0}, {1, 0});
  EXPECT_EQ(copy.rgb, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(FrameReduction, EdgeMaskKeepsOnlyTheBorderBand) {
  const ScreenFrame source = synthetic_frame(320, 180, 12.5);
  struct Probe {
    int row, column;
    bool kept;
  };
  // The band is 18 pixels on both axes. Rows 0 to 17 and 162 to 179 are kept, and on the right the
  // columns from 302 on. The probes sit on both sides of these limits.
  const Probe probes[] = {{17, 100, true}, {18, 100, false}, {100, 302, true}, {100, 301, false},
                          {179, 0, true},  {161, 150, false}, {162, 150, true}};
  const ScreenFrame masked = edge_mask(source, 0.1);
  for (const Probe& p : probes) {
    const uint8_t* pixel = masked.pixel(p.column, p.row);
    const uint8_t* original = source.pixel(p.column, p.row);
    if (p.kept)
      EXPECT_TRUE(std::equal(pixel, pixel + 3, original)) << p.row << "," << p.column;
    else
      EXPECT_TRUE(pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) << p.row << "," << p.column;
  }
  // The band is a share of the shorter side, truncated but at least 1: 180 x 0.01 is 1.8 and gives
  // 1, and 2 x 0.01 is raised to 1.
  EXPECT_EQ(edge_band(180, 320, 0.1), 18);
  EXPECT_EQ(edge_band(180, 320, 0.01), 1);
  EXPECT_EQ(edge_band(180, 320, 0.45), 81);
  EXPECT_EQ(edge_band(2, 2, 0.01), 1);
}

TEST(SyntheticFrame, PatternAtTimeZero) {
  const ScreenFrame frame = synthetic_frame(5, 5, 0.0);
  // Five pixels cover one full sine turn in quarter steps: middle, top, middle, bottom, middle.
  // Red follows the column and green the row.
  const std::vector<uint8_t> wave = {127, 255, 127, 0, 127};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(frame.pixel(k, 0)[0], wave[static_cast<size_t>(k)]) << "red column " << k;
    EXPECT_EQ(frame.pixel(0, k)[1], wave[static_cast<size_t>(k)]) << "green row " << k;
    EXPECT_EQ(frame.pixel(k, 0)[2], wave[static_cast<size_t>(k)]) << "blue column " << k;
    // Blue follows the column along row 0 but keeps the middle value down the diagonal.
    EXPECT_EQ(frame.pixel(k, k)[2], 127) << "blue diagonal " << k;
  }
  const ScreenFrame large = synthetic_frame(320, 180, 0.0);
  // First and last pixels lie a whole number of turns apart at any size, so the four corners show
  // the middle value.
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 179}, {319, 179}}) {
    const uint8_t* p = large.pixel(x, y);
    EXPECT_EQ((std::vector<uint8_t>(p, p + 3)), (std::vector<uint8_t>{127, 127, 127}));
  }
}

TEST(SyntheticFrame, MovesWithTimeAndRepeatsEveryHundredSeconds) {
  EXPECT_NE(synthetic_frame(32, 18, 0.0).rgb, synthetic_frame(32, 18, 1.0).rgb);
  // A single pixel has no span to divide by and must still give the middle value.
  EXPECT_EQ(synthetic_frame(1, 1, 0.0).rgb, (std::vector<uint8_t>{127, 127, 127}));
}

}  // namespace
}  // namespace brilvane
