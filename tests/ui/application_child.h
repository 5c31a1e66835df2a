#pragma once
// Runs a test body with a fresh offscreen QApplication in a death-test child process (each child
// needs its own application object); the child exits with the body's result, 0 meaning success.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

namespace brilvane::test {

template <typename Body>
int with_offscreen_application(Body body) {
  int argc = 3;
  char name[] = "test_ui", flag[] = "-platform", platform[] = "offscreen";
  char* argv[] = {name, flag, platform, nullptr};
  QApplication app(argc, argv);
  return body(app);
}

#define BRILVANE_IN_APPLICATION_CHILD(...)                                                       \
  do {                                                                                          \
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application"; \
    EXPECT_EXIT(std::exit(::brilvane::test::with_offscreen_application(__VA_ARGS__)),              \
                ::testing::ExitedWithCode(0), "");                                              \
  } while (false)

}  // namespace brilvane::test
