// Fitting frames to a length, linear resampling, and the three- and four-edge layout map.
#include "app/ambient/ambient_layout_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace brilvane {
namespace {

// Builds a 38-pixel frame in strip order: right 0 to 6, top 7 to 18, left 19 to 25, bottom 26 to
// 37. The expected values below rest on these borders.
LedFrame edges(Rgb right, Rgb top, Rgb left, Rgb bottom) {
  LedFrame frame;
  frame.insert(frame.end(), 7, right);
  frame.insert(frame.end(), 12, top);
  frame.insert(frame.end(), 7, left);
  frame.insert(frame.end(), 12, bottom);
  return frame;
}

// Writes a frame as runs of (count, colour), so an expected result reads as its colour bands.
LedFrame rows(std::initializer_list<std::pair<int, Rgb>> runs) {
  LedFrame frame;
  for (const auto& [count, colour] : runs) frame.insert(frame.end(), static_cast<size_t>(count), colour);
  return frame;
}

// Shared by the tests below; the callback supplies the edge count, fixed here at 4 and at 3.
const AmbientLayoutFit four_edges([] { return 4; });
const AmbientLayoutFit three_edges([] { return 3; });
constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

TEST(AmbientFit, FitFrameKeepsLeadingRowsAndPadsWithBlack) {
  const LedFrame forty = rows({{40, {1, 2, 3}}});
  EXPECT_EQ(AmbientLayoutFit::_fit_frame(forty, 38), rows({{38, {1, 2, 3}}}));
  EXPECT_EQ(AmbientLayoutFit::_fit_frame(rows({{30, white}}), 38), rows({{30, white}, {8, black}}));
  EXPECT_EQ(AmbientLayoutFit::_fit_frame({}, 38), rows({{38, black}}));
  // A target of zero or less gives an empty frame, not an error.
  EXPECT_TRUE(AmbientLayoutFit::_fit_frame(forty, 0).empty());
  EXPECT_TRUE(AmbientLayoutFit::_fit_frame(forty, -3).empty());
  const std::vector<uint8_t> levels = {1, 2, 3};
  EXPECT_EQ(AmbientLayoutFit::_fit_levels(levels, 5), (LevelArray{1, 2, 3, 0, 0}));
  EXPECT_EQ(AmbientLayoutFit::_fit_levels(levels, 2), (LevelArray{1, 2}));
  EXPECT_TRUE(AmbientLayoutFit::_fit_levels(levels, 0).empty());
}

TEST(AmbientFit, ResampleKeepsBothEndsAndRoundsHalfToEven) {
  const std::vector<uint8_t> ramp = {0, 5, 10};
  // Output i reads position i * 2 / 4, so the values are 0, 2.5, 5, 7.5 and 10; the halves go to
  // the even neighbours 2 and 8.
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(ramp, 5), (LevelArray{0, 2, 5, 8, 10}));
  EXPECT_TRUE(AmbientLayoutFit::_resample_ambient_buffer(ramp, 0).empty());
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(ramp, 3), ramp);
  // A single output takes the first sample. The cases after it repeat a lone input and turn an
  // empty one into zeros or black.
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(ramp, 1), LevelArray{0});
  const std::vector<uint8_t> one = {7};
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(one, 3), (LevelArray{7, 7, 7}));
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(std::vector<uint8_t>{}, 2), (LevelArray{0, 0}));
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(LedFrame{{9, 8, 7}}, 2), (LedFrame{{9, 8, 7}, {9, 8, 7}}));
  EXPECT_EQ(AmbientLayoutFit::_resample_ambient_buffer(LedFrame{}, 1), LedFrame{black});
}

TEST(AmbientFit, FourEdgesOnlyFitTo38) {
  // Four different colours, so a swapped or shifted edge would show.
  const LedFrame frame = edges({255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0});
  EXPECT_EQ(four_edges.map_ambient_buffer_for_current_layout(frame), frame);
  EXPECT_EQ(four_edges.map_ambient_buffer_for_current_layout(rows({{30, white}})), rows({{30, white}, {8, black}}));
  // An empty callback is accepted, and an empty frame still comes out as 38 black rows.
  EXPECT_EQ(AmbientLayoutFit(nullptr).map_ambient_buffer_for_current_layout(LedFrame{}), rows({{38, black}}));
  const std::vector<uint8_t> levels(40, 9);
  EXPECT_EQ(four_edges.map_ambient_buffer_for_current_layout(levels), LevelArray(38, 9));
}

TEST(AmbientFit, ThreeEdgesSqueezeThe38PixelsOnto26) {
  struct Case {
    const char* name;
    LedFrame input;
    LedFrame expected;
  };
  // 38 pixels are resampled to 26 in steps of 37 / 25 = 1.48, then 12 black rows restore the
  // length. Output 17 reads position 25.16, between the last left pixel and the first bottom one:
  // 0.84 blue and 0.16 yellow give {41, 41, 214}. The 26 white rows are padded to 38 before
  // resampling, so white ends at output 17 with 255 * 0.84 = 214; resampled unpadded, all 26 would
  // stay white.
  const std::vector<Case> cases = {
      {"four coloured edges", edges({255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}),
       rows({{5, {255, 0, 0}},
             {8, {0, 255, 0}},
             {4, {0, 0, 255}},
             {1, {41, 41, 214}},
             {8, {255, 255, 0}},
             {12, black}})},
      {"lit bottom only", edges(black, black, black, white),
       rows({{17, black}, {1, {41, 41, 41}}, {8, white}, {12, black}})},
      {"26 white rows padded first", rows({{26, white}}), rows({{17, white}, {1, {214, 214, 214}}, {20, black}})},
      {"empty", {}, rows({{38, black}})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(three_edges.map_ambient_buffer_for_current_layout(c.input), c.expected) << c.name;
}

TEST(AmbientFit, ThreeEdgesGreyRampAndLevels) {
  LedFrame ramp;
  std::vector<uint8_t> levels;
  for (int j = 0; j < 38; ++j) {
    // The largest value is 6 * 37 = 222, so the cast to a byte loses nothing.
    const auto v = static_cast<uint8_t>(6 * j);
    ramp.push_back({v, v, v});
    levels.push_back(v);
  }
  // Entry k is 6 * 1.48 * k = 8.88 * k, rounded: k = 5 gives 44.4, so 44, and k = 25 reaches the
  // ramp's end at 222.
  const std::vector<int> expected = {0,   9,   18,  27,  36,  44,  53,  62,  71,  80,  89,  98,  107,
                                     115, 124, 133, 142, 151, 160, 169, 178, 186, 195, 204, 213, 222};
  const LedFrame mapped = three_edges.map_ambient_buffer_for_current_layout(ramp);
  const LevelArray mapped_levels = three_edges.map_ambient_buffer_for_current_layout(levels);
  ASSERT_EQ(mapped.size(), 38u);
  ASSERT_EQ(mapped_levels.size(), 38u);
  for (size_t k = 0; k < 38; ++k) {
    // The 12 positions past the resampled 26 must be 0.
    const int want = k < expected.size() ? expected[k] : 0;
    EXPECT_EQ(mapped[k], (Rgb{uint8_t(want), uint8_t(want), uint8_t(want)})) << k;
    EXPECT_EQ(mapped_levels[k], want) << k;
  }
  EXPECT_EQ(three_edges.map_ambient_buffer_for_current_layout(std::vector<uint8_t>{}), LevelArray(38, 0));
}

TEST(AmbientFit, TheEdgeCountIsReadAtEveryCall) {
  int count = 4;
  // Captures `count` by reference, so changing the variable changes the layout without building a
  // new object.
  const AmbientLayoutFit layout([&count] { return count; });
  const LedFrame bottom = edges(black, black, black, white);
  EXPECT_EQ(layout.map_ambient_buffer_for_current_layout(bottom), bottom);
  count = 0;  // unknown counts as three edges
  // Pixel 30 tells the layouts apart: it is white bottom edge with four edges, but lies in the
  // black tail from 26 on with three.
  EXPECT_EQ(layout.map_ambient_buffer_for_current_layout(bottom)[30], black);
}

}  // namespace
}  // namespace brilvane
