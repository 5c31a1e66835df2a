#include "app/controller/openrgb_stop_latch.h"

#include <gtest/gtest.h>

#include <limits>

namespace brilvane {
namespace {

constexpr double NEVER = std::numeric_limits<double>::infinity();

// Work is cut from the moment of the stop that follows its start (or that it began in) and stays
// cut once that stop is over; work that begins after a stop is cut by none before the next one.
TEST(OpenRGBStopLatch, WorkIsCutByTheStopItMeetsAndStaysCut) {
  OpenRGBStopLatch latch;
  const uint64_t before = latch.generation();
  EXPECT_FALSE(latch.cuts(before));
  EXPECT_FALSE(latch.cutting());

  latch.begin_stop();
  const uint64_t during = latch.generation();
  EXPECT_FALSE(latch.cuts(before)) << "cut before the stop's moment";
  EXPECT_FALSE(latch.cutting());
  latch.cut_from(NEVER);
  EXPECT_FALSE(latch.cuts(before));
  latch.cut_from(OpenRGBStopLatch::steady_now_s());
  latch.cut_from(NEVER);  // a later moment keeps the earlier one
  EXPECT_TRUE(latch.cuts(before));
  EXPECT_TRUE(latch.cuts(during)) << "work begun during the stop is cut by it";
  EXPECT_TRUE(latch.cutting());

  latch.end_stop();
  const uint64_t after = latch.generation();
  EXPECT_TRUE(latch.cuts(before)) << "the cut ended with the stop";
  EXPECT_TRUE(latch.cuts(during));
  EXPECT_FALSE(latch.cuts(after));
  EXPECT_FALSE(latch.cutting());

  // A stop whose moment never came still cuts what it met, once it is over.
  latch.begin_stop();
  latch.cut_from(OpenRGBStopLatch::steady_now_s() + 3600.0);
  EXPECT_FALSE(latch.cuts(after));
  latch.end_stop();
  EXPECT_TRUE(latch.cuts(after));
  EXPECT_FALSE(latch.cuts(latch.generation()));
}

TEST(OpenRGBStopLatch, ClosedCutsEverything) {
  OpenRGBStopLatch latch;
  latch.close();
  EXPECT_TRUE(latch.cuts(latch.generation()));
  EXPECT_TRUE(latch.cutting());
}

}  // namespace
}  // namespace brilvane
