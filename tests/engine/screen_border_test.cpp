// Screen-border sampling through the engine's "screen" mode.
#include <gtest/gtest.h>

#include "engine/effect_engine.h"
#include "engine/effects/float_math.h"

namespace brilvane {
namespace {

// A frame whose pixel (row, column) is (row, column, 7), so every sample names its source.
ScreenFrame coordinate_frame(int rows, int columns) {
  // The frame takes its width first, the reverse of this helper's parameters, and holds three
  // bytes per pixel with no padding between rows.
  ScreenFrame frame{columns, rows, std::vector<uint8_t>(static_cast<size_t>(rows * columns * 3))};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      uint8_t* px = frame.pixel(x, y);
      // Coordinates are stored in bytes, so a sample names its source uniquely only while both
      // sides stay within 256 pixels.
      px[0] = static_cast<uint8_t>(y);
      px[1] = static_cast<uint8_t>(x);
      px[2] = 7;
    }
  }
  return frame;
}

using Cells = std::vector<std::pair<int, int>>;

// Turns each LED colour back into the (row, column) it was read from. This works only because the
// default render arguments leave sampled colours unchanged.
Cells sampled_cells(const ScreenFrame& frame, int leds) {
  const LedFrame out = EffectEngine().render("screen", leds, &frame, nullptr);
  Cells cells;
  for (const Rgb& c : out) cells.emplace_back(c.r, c.g);
  return cells;
}

TEST(ScreenBorder, WalksTheRingClockwiseFromTheTopLeft) {
  const ScreenFrame frame = coordinate_frame(3, 4);
  // A 3 x 4 frame has 2 * (3 + 4) - 4 = 10 border pixels. Each corner appears once, in the side
  // that reaches it first.
  const Cells ring = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 2}, {2, 1}, {2, 0}, {1, 0}};
  EXPECT_EQ(sampled_cells(frame, 10), ring);
  // LED i reads ring position floor(i * 9 / (n - 1)), so the first and last LEDs take both ends of
  // the ring. Three LEDs give 0, 4.5 cut to 4, and 9.
  EXPECT_EQ(sampled_cells(frame, 4), (Cells{ring[0], ring[3], ring[6], ring[9]}));
  EXPECT_EQ(sampled_cells(frame, 3), (Cells{ring[0], ring[4], ring[9]}));
  // With more LEDs than border pixels some positions repeat: LED 1 is at 9 / 11 = 0.8, still
  // position 0, and LED 6 at 4.9, still position 4.
  const std::vector<int> twelve = {0, 0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9};
  Cells expected;
  for (int pos : twelve) expected.push_back(ring[static_cast<size_t>(pos)]);
  EXPECT_EQ(sampled_cells(frame, 12), expected);
  EXPECT_EQ(sampled_cells(frame, 1), (Cells{{0, 0}}));
}

// The left side holds the rows between the two corners, rows - 2, which is none here. The ring is
// then two top pixels, one right and one bottom.
TEST(ScreenBorder, TwoByTwoFrameHasNoLeftSegment) {
  EXPECT_EQ(sampled_cells(coordinate_frame(2, 2), 4), (Cells{{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
}

TEST(ScreenBorder, SegmentsCoverTheRingInProportion) {
  // 4 rows x 5 columns: top red, right green, bottom blue, left white.
  ScreenFrame frame{5, 4, std::vector<uint8_t>(5 * 4 * 3, 0)};
  const auto paint = [&](int x, int y, Rgb c) {
    uint8_t* px = frame.pixel(x, y);
    px[0] = c.r, px[1] = c.g, px[2] = c.b;
  };
  // The loops below give each corner to one side: top right to the top, bottom right to the right
  // side, bottom left to the bottom. That makes 5 + 3 + 4 + 2 = 14 pixels, one for each of the 14
  // LEDs.
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  for (int x = 0; x < 5; ++x) paint(x, 0, red);
  for (int y = 1; y < 4; ++y) paint(4, y, green);
  for (int x = 0; x < 4; ++x) paint(x, 3, blue);
  for (int y = 1; y < 3; ++y) paint(0, y, white);
  LedFrame expected;
  for (auto [color, count] : {std::pair{red, 5}, {green, 3}, {blue, 4}, {white, 2}}) {
    expected.insert(expected.end(), static_cast<size_t>(count), color);
  }
  EXPECT_EQ(EffectEngine().render("screen", 14, &frame, nullptr), expected);
}

TEST(ScreenBorder, BrightnessAppliesToSamples) {
  ScreenFrame frame{2, 2, std::vector<uint8_t>(12, 201)};
  // 201 * 0.5 is 100.5, and the fraction is cut, not rounded up.
  EXPECT_EQ(EffectEngine().render("screen", 3, &frame, nullptr, nullptr, 1.0, 0.5), LedFrame(3, Rgb{100, 100, 100}));
}

// The LED count is honoured even without an image, so the result has the requested length in
// black, and a count of zero or below gives an empty frame.
TEST(ScreenBorder, MissingOrUnusableImagesGiveBlack) {
  const EffectEngine engine;
  EXPECT_EQ(engine.render("screen", 10, nullptr, nullptr), LedFrame(10));
  EXPECT_TRUE(engine.render("screen", 0, nullptr, nullptr).empty());
  EXPECT_TRUE(engine.render("screen", -2, nullptr, nullptr).empty());
  // A single row or column cannot form a ring with four sides.
  ScreenFrame one_row = coordinate_frame(1, 8);
  ScreenFrame one_column = coordinate_frame(8, 1);
  ScreenFrame short_buffer = coordinate_frame(4, 4);
  // 20 bytes are far fewer than the 48 that 4 x 4 pixels need, so sampling by the stated size
  // would read past the buffer.
  short_buffer.rgb.resize(20);
  ScreenFrame empty{};
  for (const ScreenFrame* frame : {&one_row, &one_column, &short_buffer, &empty}) {
    EXPECT_EQ(engine.render("screen", 6, frame, nullptr), LedFrame(6));
  }
}

TEST(EvenlySpacedFloor, MatchesTheWorkedSeries) {
  using effects::evenly_spaced_floor;
  // The default 180 x 320 capture has 996 border pixels; 38 LEDs.
  EXPECT_EQ(evenly_spaced_floor(0, 995, 38),
            (std::vector<int32_t>{0,   26,  53,  80,  107, 134, 161, 188, 215, 242, 268, 295, 322,
                                  349, 376, 403, 430, 457, 484, 510, 537, 564, 591, 618, 645, 672,
                                  699, 726, 752, 779, 806, 833, 860, 887, 914, 941, 968, 995}));
  // 38 LEDs over 32 bands, and 5 LEDs over 32 bands.
  EXPECT_EQ(evenly_spaced_floor(0, 31, 38),
            (std::vector<int32_t>{0,  0,  1,  2,  3,  4,  5,  5,  6,  7,  8,  9,  10, 10, 11, 12, 13, 14, 15,
                                  15, 16, 17, 18, 19, 20, 20, 21, 22, 23, 24, 25, 25, 26, 27, 28, 29, 30, 31}));
  // Steps of 7.75 give 0, 7.75, 15.5, 23.25 and 31, each cut downward.
  EXPECT_EQ(evenly_spaced_floor(0, 31, 5), (std::vector<int32_t>{0, 7, 15, 23, 31}));
  // 49 * (2 / 98) is just below 1 in double.
  EXPECT_EQ(evenly_spaced_floor(0, 2, 99)[49], 0);
  // One point has no step to compute and takes the start of the range; no points give an empty
  // list.
  EXPECT_EQ(evenly_spaced_floor(0, 31, 1), (std::vector<int32_t>{0}));
  EXPECT_TRUE(evenly_spaced_floor(0, 31, 0).empty());
}

}  // namespace
}  // namespace brilvane
