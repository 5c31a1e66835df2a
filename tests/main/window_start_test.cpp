// A normal start of the real program on the test script's X server: the main window shows, and
// closing it (with close-to-minimise off) shuts the program down cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup/session_files.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

TEST(ProgramWindowedStart, ShowsTheMainWindowAndAUserCloseEndsCleanly) {
  if (const std::string missing = test::window_keys_unavailable(); !missing.empty()) GTEST_SKIP() << missing;
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
  const auto config = home.path() / "Brilvane" / "config";
  // No OpenRGB server start and no device on this machine's port; closing means quitting.
  test::write_bytes(config / "default_settings.json",
                    R"({"language": "en-US", "openrgb": {"auto_start": false, "port": 9},
                        "ui": {"close_to_minimize": false, "debug_console": false}})");
  test::RunningProgram program({}, {"LOCALAPPDATA=" + home.path().string(), "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                    "QT_QPA_PLATFORM=xcb"});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(test::close_window(program.pid(), test::MAIN_WINDOW_TITLE, std::chrono::seconds(30))) << "no main window";
  const auto run = program.wait(std::chrono::seconds(30));
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const Json state = _read_json(config / "session_state.json");
  EXPECT_TRUE(state.value("clean_exit", false)) << state.dump();
  bool native_log_closed = false;
  for (const auto& entry : std::filesystem::directory_iterator(config / "crash_logs"))
    native_log_closed |= test::read_bytes(entry.path()).ends_with("] clean shutdown\n");
  EXPECT_TRUE(native_log_closed);
  const Json settings = _read_json(config / "default_settings.json");
  EXPECT_EQ(settings.value("machine_id", std::string()).size(), 20u) << "the window's settings were saved";
  EXPECT_TRUE(settings.contains("ui") && settings["ui"].contains("group_modes")) << settings.dump();
}

}  // namespace
}  // namespace brilvane
