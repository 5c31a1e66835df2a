#include "app/controller/timed_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/held_call.h"

namespace brilvane {
namespace {

TEST(TimedThread, AnErrorEscapingTheBodyIsNamedToItsHookOnTheThreadItself) {
  struct Case {
    std::function<void()> body;
    std::string named;
  };
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("lost"); }, "std::runtime_error"},
      {[] { throw 42; }, "unknown"},
  };
  for (const Case& test : cases) {
    std::string named;
    std::thread::id reported_on;
    std::thread::id body_on;
    TimedThread thread(
        [&] {
          body_on = std::this_thread::get_id();
          test.body();
        },
        [&](const std::string& error_type) {
          named = error_type;
          reported_on = std::this_thread::get_id();
        });
    ASSERT_TRUE(thread.join_for(30.0));
    EXPECT_EQ(named, test.named);
    EXPECT_EQ(reported_on, body_on);
  }
  TimedThread quiet([] {}, [](const std::string&) { FAIL() << "a body that returns reports nothing"; });
  quiet.join();
  TimedThread failing_hook([] { throw std::runtime_error("x"); }, [](const std::string&) { throw 1; });
  EXPECT_TRUE(failing_hook.join_for(30.0)) << "a throwing hook ends nothing but itself";
}

// The census the quit reads: a thread its owner gave up waiting for counts while its body runs,
// and no longer once it has returned; a plain wait that ran out, or a retired thread that had
// already ended, counts nothing.
TEST(TimedThread, RetiredBodiesCountWhileTheyRun) {
  const int before = TimedThread::retired_bodies();
  const testing::HeldCall library;
  std::vector<TimedThread> retired;
  TimedThread stuck(library.call());
  ASSERT_TRUE(library.entered());
  EXPECT_FALSE(stuck.join_for(0.01));
  EXPECT_EQ(TimedThread::retired_bodies(), before) << "a wait that ran out gives nothing up";
  stuck.retire_into(retired);
  EXPECT_EQ(TimedThread::retired_bodies(), before + 1);
  TimedThread ended([] {});
  while (ended.alive()) std::this_thread::yield();
  ended.retire_into(retired);
  EXPECT_EQ(TimedThread::retired_bodies(), before + 1) << "an ended body is not counted";
  library.release();
  EXPECT_TRUE(test::eventually([&] { return TimedThread::retired_bodies() == before; }, std::chrono::seconds(30)));
  retired.clear();
}

}  // namespace
}  // namespace brilvane
