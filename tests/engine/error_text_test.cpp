// Error names and descriptions as trace lines and audio failure texts give them.
#include "engine/error_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace brilvane {
namespace {

// What the in-flight helpers say while `thrower`'s exception is being handled.
std::pair<std::string, std::string> in_flight(const std::function<void()>& thrower) {
  try {
    thrower();
  } catch (...) {
    return {current_error_type_name(), current_error_description()};
  }
  return {};
}

TEST(ErrorText, NamesAndDescribesTheErrorInFlight) {
  EXPECT_EQ(in_flight([] { throw std::runtime_error("boom"); }),
            (std::pair<std::string, std::string>{"std::runtime_error", "runtime_error: boom"}));
  EXPECT_EQ(in_flight([] { throw std::bad_alloc(); }).first, "std::bad_alloc");
  EXPECT_EQ(in_flight([] { throw 42; }),
            (std::pair<std::string, std::string>{"unknown", "unknown: an error of unknown type"}));
}

}  // namespace
}  // namespace brilvane
