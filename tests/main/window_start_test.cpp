// A normal start of the real program on the test script's X server: the main window shows, and
// closing it (with close-to-minimise off) shuts the program down cleanly.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/session_files.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/german_numeric_locale.h"
#include "support/required_service.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

class ProgramWindowedStart : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::path config = home / "Brilvane" / "config";

  void SetUp() override {
    BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    // No OpenRGB server start and no device on this machine's port; closing means quitting.
    test::write_bytes(config / "default_settings.json",
                      R"({"language": "en-US", "openrgb": {"auto_start": false, "port": 9},
                          "ui": {"close_to_minimize": false, "debug_console": false}})");
  }

  std::unique_ptr<test::RunningProgram> start() { return test::start_windowed(home.path(), runtime.path()); }

  // Waits for the main window of `program`, then ends it as the desktop's session would.
  static test::ProgramRun terminate_once_shown(test::RunningProgram& program) {
    EXPECT_TRUE(program.started());
    EXPECT_FALSE(test::wait_for_only_window(program.pid(), test::MAIN_WINDOW_TITLE, std::chrono::seconds(30)).empty())
        << "no main window";
    program.send_signal(SIGTERM);
    const auto run = program.wait(std::chrono::seconds(30));
    EXPECT_FALSE(run.timed_out) << run.err;
    return run;
  }

  // The window's shutdown ran: it saved the window's state into the document.
  void expect_saved_window_state() {
    const Json settings = _read_json(config / "default_settings.json");
    EXPECT_EQ(settings.value("machine_id", std::string()).size(), 20u);
    EXPECT_TRUE(settings.contains("ui") && settings["ui"].contains("group_modes")) << settings.dump();
  }
};

TEST_F(ProgramWindowedStart, TerminationClosesTheWindowThroughItsShutdown) {
  const auto program = start();
  const test::ProgramRun run = terminate_once_shown(*program);
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
  expect_saved_window_state();
}

// The environment check's notice is a box of the start too (here the controller cannot be
// reached and no OpenRGB server listens): a termination while it asks ends the program through the
// window's shutdown, with the exit code of the signal.
TEST_F(ProgramWindowedStart, TerminationAtTheEnvironmentNoticeClosesTheWindowThroughItsShutdown) {
  const auto program = test::start_windowed(home.path(), runtime.path(), {"QUORVALE_ENV_CHECK_DELAY_MS=0"});
  ASSERT_TRUE(program->started());
  // The splash has gone by then; the notice comes later, once the first device scan has told.
  const std::string window = test::wait_for_only_window(program->pid(), test::MAIN_WINDOW_TITLE, std::chrono::seconds(30));
  ASSERT_FALSE(window.empty()) << "no main window";
  // No tray and no window manager on this server: the notice is the one other window shown.
  ASSERT_TRUE(test::eventually(
      [&] {
        const std::vector<std::string> shown = test::visible_windows(program->pid());
        return shown.size() == 2 && std::find(shown.begin(), shown.end(), window) != shown.end();
      },
      std::chrono::seconds(60)))
      << "no environment notice beside the window";
  program->send_signal(SIGTERM);
  const auto run = program->wait(std::chrono::seconds(30));
  ASSERT_FALSE(run.timed_out) << "the program did not end";
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
  expect_saved_window_state();
}

TEST_F(ProgramWindowedStart, ShowsTheMainWindowAndAUserCloseEndsCleanly) {
  const auto program = start();
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(test::close_window(program->pid(), test::MAIN_WINDOW_TITLE, std::chrono::seconds(30))) << "no main window";
  const auto run = program->wait(std::chrono::seconds(30));
  ASSERT_FALSE(run.timed_out) << run.err;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const Json state = _read_json(config / "session_state.json");
  EXPECT_TRUE(state.value("clean_exit", false)) << state.dump();
  bool native_log_closed = false;
  for (const auto& entry : std::filesystem::directory_iterator(config / "crash_logs"))
    native_log_closed |= test::read_bytes(entry.path()).ends_with("] clean shutdown\n");
  EXPECT_TRUE(native_log_closed);
  expect_saved_window_state();
}

// On a German desktop (decimal comma) one bad value costs only itself, as under C, and what the
// window writes back is JSON that any strict reader takes; the user's own bytes are kept aside.
TEST_F(ProgramWindowedStart, OnADecimalCommaDesktopOneBadValueCostsOnlyItself) {
  const std::filesystem::path locales = testing::german_locale_folder();
  BRILVANE_NEEDS_SERVICE(locales.empty(), "no German locale can be made here");
  const std::string original =
      R"({"openrgb": {"port": 6743, "auto_start": false}, "bad": 1.5e999, "brightness": NaN,)"
      R"( "ui": {"main_mode": "palette", "output_rate_hz": 20, "close_to_minimize": false, "debug_console": false}})";
  test::write_bytes(config / "default_settings.json", original);
  const auto program = test::start_windowed(home.path(), runtime.path(),
                                            {"LOCPATH=" + locales.string(), "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
  terminate_once_shown(*program);

  const std::string written = test::read_bytes(config / "default_settings.json");
  Json settings;
  ASSERT_NO_THROW(settings = Json::parse(written)) << "a strict JSON reader takes it:\n" << written;
  EXPECT_EQ(settings["openrgb"].value("port", 0), 6743) << written;
  EXPECT_EQ(settings["ui"].value("main_mode", ""), "palette") << written;
  EXPECT_EQ(settings["ui"].value("output_rate_hz", 0), 20) << written;
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(config))
    kept |= entry.path().filename().string().starts_with("default_settings.json.corrupt-") &&
            test::read_bytes(entry.path()) == original;
  EXPECT_TRUE(kept) << "the user's own bytes are kept aside";
}

}  // namespace
}  // namespace brilvane
