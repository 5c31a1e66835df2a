/*
 * Checks that FramePacer keeps frame deadlines on a fixed grid of periods, and what it does when a
 * frame overruns. A fake clock starting at 100.0 records the sleeps, so deadlines can be checked
 * without real waiting. The last test uses the real steady clock to check its absolute sleep.
 */
#include "app/controller/frame_pacer.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace brilvane {
namespace {

using testing::FakeClock;

constexpr double PERIOD = 0.05;  // 20 frames per second

TEST(FramePacer, OnScheduleFramesStartOnFixedPhase) {
  FakeClock clock(100.0, 0.00001);
  FramePacer pacer(clock);
  for (int frame = 1; frame <= 5; ++frame) {
    // The work takes less than a period and must not shift the grid: deadlines stay at 100.05,
    // 100.10 and so on.
    clock.advance(0.010);  // the frame's work
    pacer.wait_next_frame(PERIOD);
    EXPECT_NEAR(pacer.next_frame_deadline(), 100.0 + frame * PERIOD, 1e-9);
    EXPECT_GE(clock.now(), pacer.next_frame_deadline());
    EXPECT_LT(clock.now() - pacer.next_frame_deadline(), 0.0002) << "frame " << frame << " starts on the deadline";
  }
  // One absolute sleep to each deadline, no relative sleeps and no spinning.
  ASSERT_EQ(clock.deadlines().size(), 5u);
  EXPECT_NEAR(clock.deadlines()[4], 100.0 + 5 * PERIOD, 1e-9);
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST(FramePacer, OneAndAHalfPeriodsLateCatchesUpWithoutWaitingAndKeepsPhase) {
  FakeClock clock(100.0, 0.00001);
  FramePacer pacer(clock);
  // The time is now 100.075, past the 100.05 deadline but before 100.10, so the missed deadline is
  // kept and the next wait ends at 100.10.
  clock.advance(1.5 * PERIOD);
  pacer.wait_next_frame(PERIOD);
  EXPECT_NEAR(pacer.next_frame_deadline(), 100.0 + PERIOD, 1e-9);
  EXPECT_TRUE(clock.deadlines().empty()) << "no wait: the next frame starts at once";
  EXPECT_NEAR(clock.now(), 100.0 + 1.5 * PERIOD, 1e-4);
  pacer.wait_next_frame(PERIOD);  // the following frame is back on the original phase
  EXPECT_NEAR(pacer.next_frame_deadline(), 100.0 + 2 * PERIOD, 1e-9);
  EXPECT_GE(clock.now(), 100.0 + 2 * PERIOD);
}

TEST(FramePacer, TwoAndAHalfPeriodsLateRestartsTheScheduleFromNow) {
  FakeClock clock(100.0, 0.00001);
  FramePacer pacer(clock);
  // At 100.125 both 100.05 and 100.10 have passed. The grid is dropped, and the next deadlines are
  // 100.125 and 100.175.
  clock.advance(2.5 * PERIOD);
  pacer.wait_next_frame(PERIOD);
  const double restart = 100.0 + 2.5 * PERIOD;
  EXPECT_NEAR(pacer.next_frame_deadline(), restart, 1e-4);
  pacer.wait_next_frame(PERIOD);
  EXPECT_NEAR(pacer.next_frame_deadline(), restart + PERIOD, 1e-4);
}

TEST(SteadyClock, AnAbsoluteSleepEndsAtItsDeadlineNeverBefore) {
  const auto clock = make_steady_clock();
  for (double ahead : {0.0005, 0.005, 0.02}) {
    const double deadline = clock->now() + ahead;
    clock->sleep_until(deadline);
    EXPECT_GE(clock->now(), deadline) << ahead;
  }
  const double before = clock->now();
  clock->sleep_until(before - 1.0);
  clock->sleep_until(0.0);
  EXPECT_LT(clock->now() - before, 1.0) << "a deadline that has passed returns at once";
}

}  // namespace
}  // namespace brilvane
