#pragma once
// Tests that meet an outside service (the test X server, the sound server, icewm, xdotool, openssl)
// skip where it is missing, so a plain `ctest` runs on any machine. The test script starts those
// services and sets BRILVANE_TEST_SERVICES=required: there a missing service is a failure, so a
// service that did not come up can never turn the suite green by skipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace brilvane::testing {

inline bool test_services_required() {
  const char* value = std::getenv("BRILVANE_TEST_SERVICES");
  return value != nullptr && std::string_view(value) == "required";
}

}  // namespace brilvane::testing

// Skips the current test with `why` when `missing` holds, or fails it where the services are
// required. Use it in a test body or a fixture's SetUp (it returns from the enclosing function).
#define BRILVANE_NEEDS_SERVICE(missing, why)                                                      \
  do {                                                                                            \
    if (missing) {                                                                                \
      if (::brilvane::testing::test_services_required()) FAIL() << why << " (the test script starts it)"; \
      GTEST_SKIP() << why;                                                                        \
    }                                                                                             \
  } while (false)
