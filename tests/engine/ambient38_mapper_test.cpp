/*
 * Checks how a screen frame becomes 38 LED colours and how audio bands become 38 levels. The
 * constructor or set_sampling fixes the ratios, which decide how deep the sampled bands reach into
 * the frame; _bounds cuts the sides into parts, and sample_screen averages one rectangle for each
 * LED. The tests build small frames whose means can be worked out by hand, or compare with a plain
 * sum over the pixels. Audio sampling is static and does not depend on the ratios.
 */
#include "engine/ambient38_mapper.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace brilvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a tightly packed frame with three bytes to a pixel. The cast comes first so that the size
// is multiplied as size_t, not as int.
ScreenFrame solid_frame(int w, int h, Rgb colour) {
  ScreenFrame frame{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = frame.pixel(x, y);
      p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
    }
  return frame;
}

TEST(Ambient38Mapper, ConstructionAndSetSamplingFollowTheirPrecedenceAndClamps) {
  Ambient38Mapper defaults;
  // Exact comparison is intended here: it tells a ratio made by multiplying edge by expand from
  // one given as a percentage.
  EXPECT_EQ(defaults.edge_ratio(), 0.1);
  EXPECT_EQ(defaults.sample_ratio(), 0.1 * 3.0);
  EXPECT_NE(defaults.sample_ratio(), 0.3);  // 0.30000000000000004

  // The percentage wins over the expand factor, which would have given 0.1 x 5 = 0.5.
  EXPECT_EQ(Ambient38Mapper(0.1, 5.0, 30.0).sample_ratio(), 0.3);
  // Passing three empty options is not the same as passing nothing: the sample ratio is then
  // exactly 0.3, not 0.1 x 3.0.
  Ambient38Mapper presets(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(presets.edge_ratio(), 0.1);
  EXPECT_EQ(presets.sample_ratio(), 0.3);

  struct Case {
    std::optional<double> edge, expand, percent;
    double edge_after, sample_after;
  };
  const double start_sample = 0.1 * 3.0;
  // A new edge alone is cut to 0.4 and leaves the sample ratio as it was. Expand multiplies the
  // edge: 0.2 with 10 passes the top and is cut to 0.8, while 0.5 gives no less than the edge,
  // 0.1. Percentages stay within 0.02 and 0.8. NaN ends at the high side: edge 0.4, percentage
  // 0.8, and expand acts as 6.
  const Case cases[] = {
      {0.5, std::nullopt, std::nullopt, 0.4, start_sample},
      {0.2, 10.0, std::nullopt, 0.2, 0.8},
      {std::nullopt, 0.5, std::nullopt, 0.1, 0.1},
      {std::nullopt, std::nullopt, 1.0, 0.1, 0.02},
      {std::nullopt, std::nullopt, 90.0, 0.1, 0.8},
      {std::nullopt, 6.0, 30.0, 0.1, 0.3},
      {kNaN, std::nullopt, std::nullopt, 0.4, start_sample},
      {std::nullopt, std::nullopt, kNaN, 0.1, 0.8},
      {std::nullopt, kNaN, std::nullopt, 0.1, 0.1 * 6.0},
  };
  for (const Case& c : cases) {
    // A fresh mapper for each case, because set_sampling keeps what it is not given.
    Ambient38Mapper mapper;
    mapper.set_sampling(c.edge, c.expand, c.percent);
    EXPECT_EQ(mapper.edge_ratio(), c.edge_after);
    EXPECT_EQ(mapper.sample_ratio(), c.sample_after);
  }
}

TEST(Ambient38Mapper, BoundsSplitEvenly) {
  // Twelve parts need thirteen edges. Each is i x 320 / 12 with the fraction dropped: 26.67 gives
  // 26 and 53.33 gives 53, so widths vary between 26 and 27 and no column is lost.
  EXPECT_EQ(Ambient38Mapper::_bounds(320, 12),
            (std::vector<int32_t>{0, 26, 53, 80, 106, 133, 160, 186, 213, 240, 266, 293, 320}));
  EXPECT_EQ(Ambient38Mapper::_bounds(180, 7), (std::vector<int32_t>{0, 25, 51, 77, 102, 128, 154, 180}));
  // The last edge is at least 1, even for a size of 0.
  EXPECT_EQ(Ambient38Mapper::_bounds(0, 3), (std::vector<int32_t>{0, 0, 0, 1}));
}

// Every pixel of a 320 x 180 frame at ratio 0.3 is the mean of its documented rectangle.
TEST(Ambient38Mapper, PixelsAverageTheirEdgeRectangles) {
  ScreenFrame frame{320, 180, std::vector<uint8_t>(320 * 180 * 3)};
  // A fixed seed gives the same pixels on each run, as the standard defines this generator's
  // sequence.
  std::mt19937 random(7);
  for (auto& value : frame.rgb) value = static_cast<uint8_t>(random() & 0xFF);

  struct Rect {
    int pixel, x0, x1, y0, y1;  // inclusive columns and rows
  };
  // The first and last pixel of each side, which pins the direction of the strip: 0 to 6 up the
  // right side, 7 to 18 along the top from right to left, 19 to 25 down the left, 26 to 37 along
  // the bottom from left to right. The bands are 96 columns (320 x 0.3) and 54 rows (180 x 0.3)
  // deep.
  const Rect rects[] = {{0, 224, 319, 154, 179}, {6, 224, 319, 0, 24},  {7, 293, 319, 0, 53},
                        {18, 0, 25, 0, 53},      {19, 0, 95, 0, 24},    {25, 0, 95, 154, 179},
                        {26, 0, 25, 126, 179},   {37, 293, 319, 126, 179}};
  Ambient38Mapper mapper(0.1, std::nullopt, 30.0);
  const LedFrame out = mapper.sample_screen(frame);
  ASSERT_EQ(out.size(), 38u);
  for (const Rect& r : rects) {
    double sum[3] = {0, 0, 0};
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += frame.pixel(x, y)[c];
    // Both ends belong to the rectangle, hence the added 1 in each direction.
    const double area = (r.x1 - r.x0 + 1.0) * (r.y1 - r.y0 + 1.0);
    const Rgb expected{static_cast<uint8_t>(std::nearbyint(sum[0] / area)),
                       static_cast<uint8_t>(std::nearbyint(sum[1] / area)),
                       static_cast<uint8_t>(std::nearbyint(sum[2] / area))};
    EXPECT_EQ(out[static_cast<size_t>(r.pixel)], expected) << "pixel " << r.pixel;
  }
}

TEST(Ambient38Mapper, OneColourGivesThatColourAtEveryRatio) {
  const ScreenFrame frame = solid_frame(320, 180, {12, 200, 99});
  // From the lowest ratio to the highest; a wrong divisor would shift the colour.
  for (double percent : {2.0, 30.0, 80.0}) {
    Ambient38Mapper mapper(0.1, std::nullopt, percent);
    for (const Rgb& pixel : mapper.sample_screen(frame)) EXPECT_EQ(pixel, (Rgb{12, 200, 99}));
  }
}

// Frames taller than one block of 16-bit column sums keep exact sums.
TEST(Ambient38Mapper, TallFramesSumWithoutOverflow) {
  for (const Rgb colour : {Rgb{255, 255, 255}, Rgb{255, 0, 128}}) {
    // Half of 1200 rows is 600, and 600 x 255 = 153000 is far past the 65535 that 16 bits hold;
    // 257 full rows are the most that fit.
    Ambient38Mapper mapper(0.1, std::nullopt, 50.0);
    for (const Rgb& pixel : mapper.sample_screen(solid_frame(24, 1200, colour))) EXPECT_EQ(pixel, colour);
  }
  // Here one column adds up to 350 x 255 = 89250. A sum that wrapped at 16 bits would give about
  // 42 instead of 159.
  ScreenFrame rows = solid_frame(24, 700, {0, 0, 0});
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 24; ++x) rows.pixel(x, y)[0] = y < 350 ? 255 : 0;
  Ambient38Mapper mapper(0.1, std::nullopt, 80.0);
  const LedFrame out = mapper.sample_screen(rows);
  EXPECT_EQ(out[7].r, 159);  // rows 0..559, 350 of them at 255: 159.375
}

TEST(Ambient38Mapper, MeansRoundHalfToEven) {
  // 24 x 14 with bands one pixel thick: pixel 7 averages (22,0),(23,0); pixel 8 (20,0),(21,0).
  ScreenFrame frame = solid_frame(24, 14, {0, 0, 0});
  frame.pixel(22, 0)[0] = 127;
  frame.pixel(23, 0)[0] = 128;
  frame.pixel(20, 0)[0] = 126;
  frame.pixel(21, 0)[0] = 127;
  // Five percent of 14 rows is 0.7, which still yields a band of one row.
  Ambient38Mapper mapper(0.1, std::nullopt, 5.0);
  const LedFrame out = mapper.sample_screen(frame);
  // 127.5 goes up to 128 and 126.5 down to 126; rounding halves up would give 127 for the second.
  EXPECT_EQ(out[7].r, 128);
  EXPECT_EQ(out[8].r, 126);
}

TEST(Ambient38Mapper, TinyAndMalformedFrames) {
  Ambient38Mapper mapper;
  ScreenFrame two{2, 2, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}};  // TL, TR, BL, BR
  // Two rows split into seven parts have the edges 0, 0, 0, 0, 1, 1, 1, 2, so only the fourth and
  // the last part hold a row. Counted from the bottom these are pixel 3 (top right) and pixel 0
  // (bottom right); the empty parts between them stay black.
  const LedFrame out = mapper.sample_screen(two);
  EXPECT_EQ(out[0], (Rgb{4, 4, 4}));
  EXPECT_EQ(out[3], (Rgb{2, 2, 2}));
  for (size_t i : {1u, 2u, 4u, 5u, 6u}) EXPECT_EQ(out[i], Rgb{}) << i;

  // An empty frame, one a single column wide, and one with 10 bytes where 48 are needed still give
  // 38 black pixels.
  const LedFrame black(38);
  EXPECT_EQ(mapper.sample_screen(ScreenFrame{}), black);
  EXPECT_EQ(mapper.sample_screen(solid_frame(1, 50, {9, 9, 9})), black);
  EXPECT_EQ(mapper.sample_screen(ScreenFrame{4, 4, std::vector<uint8_t>(10, 255)}), black);
}

TEST(Ambient38Mapper, SampleAudioSpreadsBandsOver38Levels) {
  EXPECT_EQ(Ambient38Mapper::sample_audio({}), Ambient38Mapper::AudioLevels{});
  // 0.5 x 255 = 127.5 is rounded to 128.
  const std::vector<float> half(32, 0.5f);
  for (uint8_t level : Ambient38Mapper::sample_audio(half)) EXPECT_EQ(level, 128);
  // One band has no neighbour to blend with and fills the 38 levels alone: 0.2 x 255 = 51.
  const std::vector<float> single{0.2f};
  for (uint8_t level : Ambient38Mapper::sample_audio(single)) EXPECT_EQ(level, 51);

  // The ends of the strip must take the first and last band unblended.
  std::vector<float> ramp(32, 0.5f);
  ramp.front() = 1.0f;
  ramp.back() = 0.0f;
  const auto levels = Ambient38Mapper::sample_audio(ramp);
  EXPECT_EQ(levels.front(), 255);
  EXPECT_EQ(levels.back(), 0);

  // Values outside 0 to 1 are clipped. The NaN sits in the middle, and only the two ends are
  // checked.
  const std::vector<float> wild{-3.0f, std::numeric_limits<float>::quiet_NaN(), 7.0f};
  const auto clipped = Ambient38Mapper::sample_audio(wild);
  EXPECT_EQ(clipped.front(), 0);
  EXPECT_EQ(clipped.back(), 255);
}

}  // namespace
}  // namespace brilvane
