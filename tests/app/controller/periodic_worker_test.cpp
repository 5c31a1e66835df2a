#include "app/controller/periodic_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/eventually.h"

namespace brilvane {
namespace {

// A stop ends a worker that waits for its next step at once, without hurrying anything.
TEST(PeriodicWorker, AStopOfAWaitingWorkerHurriesNothing) {
  std::atomic<int> steps{0};
  PeriodicWorker worker("test-periodic", 3600.0, [&] { ++steps; });
  worker.start();
  int hurried = 0;
  worker.stop(0.0, [&] { ++hurried; });
  EXPECT_EQ(hurried, 0);
  EXPECT_EQ(steps.load(), 0) << "the first step comes a period after the start";
}

// Steps repeat; a step under way at a stop is given the stop's patience and then hurried once, and
// the stop returns only once that step has ended. A stopped worker starts again.
TEST(PeriodicWorker, AStepUnderWayAtAStopIsHurriedOnce) {
  std::atomic<int> steps{0};
  std::atomic<bool> block{false};
  std::atomic<bool> blocked{false};
  std::atomic<bool> released{false};
  std::atomic<bool> step_running{false};
  PeriodicWorker worker("test-periodic", 0.001, [&] {
    step_running = true;
    ++steps;
    while (block && !released) {
      blocked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    step_running = false;
  });
  worker.start();
  ASSERT_TRUE(test::eventually([&] { return steps.load() >= 3; })) << "the steps do not repeat";
  worker.stop();
  block = true;
  worker.start();
  ASSERT_TRUE(test::eventually([&] { return blocked.load(); })) << "no step after the start again";
  int hurried = 0;
  worker.stop(0.01, [&] {
    ++hurried;
    released = true;
  });
  EXPECT_EQ(hurried, 1);
  EXPECT_FALSE(step_running.load()) << "the stop returned while the step still ran";
}

}  // namespace
}  // namespace brilvane
