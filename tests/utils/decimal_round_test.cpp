/*
 * Pins down rounding to a number of decimal places, which judges the stored binary value and not
 * the decimal text, and leaves NaN and infinity as they are.
 */
#include "utils/decimal_round.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brilvane {
namespace {

TEST(RoundDecimals, RoundsTheExactBinaryValueWithTiesToEven) {
  struct Case {
    double value;
    int places;
    double expected;
  };
  // 0.125 is stored exactly, so it is a true tie and goes to the even 0.12; 2.675 is stored
  // slightly below its text and gives 2.67.
  for (const Case& c : {Case{0.125, 2, 0.12}, {0.375, 2, 0.38}, {45.25, 1, 45.2}, {45.35, 1, 45.4}, {2.345, 2, 2.35},
                        {2.675, 2, 2.67}, {33.33, 1, 33.3}, {1.234, 2, 1.23}, {-0.125, 2, -0.12}, {2.5, 0, 2.0},
                        {30.000000000000004, 1, 30.0}, {1e300, 2, 1e300}, {0.0625, 3, 0.062}, {-0.0625, 3, -0.062},
                        {1.23456, 3, 1.235}, {3.5, 0, 4.0}, {-5.0, 2, -5.0}, {18.5, 3, 18.5}, {1e20, 3, 1e20}}) {
    EXPECT_EQ(round_decimals(c.value, c.places), c.expected) << c.value << " to " << c.places;
  }
}

TEST(RoundDecimals, NonFiniteValuesPassThrough) {
  // NaN is unequal even to itself, so an equality check could not pass.
  EXPECT_TRUE(std::isnan(round_decimals(std::nan(""), 2)));
  EXPECT_EQ(round_decimals(std::numeric_limits<double>::infinity(), 1), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace brilvane
