#include "app/controller/timed_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace brilvane
