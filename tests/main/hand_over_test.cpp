// A second windowed start of the real program while an instance already listens: it hands over
// through the per-user runtime folder, says so in its information box, and ends with exit code 0
// without writing any session state. Runs on the test script's X server; the box is dismissed
// with a key press typed by xdotool.
#include <gtest/gtest.h>

#include <filesystem>

#include "main/instance_stand_in.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/required_service.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

TEST(ProgramHandOver, SecondStartWakesTheRunningInstanceAndEndsWithoutSessionState) {
  BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  const test::RunningInstanceStandIn instance(runtime / test::INSTANCE_CHANNEL_NAME);
  ASSERT_TRUE(instance.listening());

  test::RunningProgram second({}, {"LOCALAPPDATA=" + home.path().string(),
                                   "XDG_RUNTIME_DIR=" + runtime.path().string(), "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(second.started());
  EXPECT_EQ(instance.accept_request(10000), "activate");

  EXPECT_TRUE(test::press_key_in_window(second.pid(), "^Brilvane$", "Return")) << "no information box appeared";

  const auto run = second.wait(std::chrono::seconds(10));
  ASSERT_FALSE(run.timed_out) << "the box did not end the start";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "a handed-over start writes nothing";
}

}  // namespace
}  // namespace brilvane
