// A windowed start of the real program after a run that did not end cleanly: the recovery box
// appears, and each of its answers, typed on the test script's X server, leads where it should.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "app/settings/factory_settings.h"
#include "app/startup/session_files.h"
#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

constexpr const char* CRASHED_STATE =
    R"({"pid": 4242, "clean_exit": false, "crashed": true, "crash_file": "/x/crash_1.log", "error": "boom"})";
constexpr const char* USER_SETTINGS = R"({"machine_id": "machine-7", "language": "de-DE"})";
constexpr const char* RECOVERY_TITLE = "^异常恢复$";

class ProgramRecovery : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::TempFolder runtime;
  std::filesystem::path config = home / "Brilvane" / "config";

  void SetUp() override {
    if (const std::string missing = test::window_keys_unavailable(); !missing.empty()) GTEST_SKIP() << missing;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    test::write_bytes(config / "session_state.json", CRASHED_STATE);
    test::write_bytes(config / "default_settings.json", USER_SETTINGS);
  }

  std::unique_ptr<test::RunningProgram> start() {
    return std::make_unique<test::RunningProgram>(
        std::vector<std::string>{}, std::vector<std::string>{"LOCALAPPDATA=" + home.path().string(),
                                                             "XDG_RUNTIME_DIR=" + runtime.path().string(),
                                                             "QT_QPA_PLATFORM=xcb"});
  }

  // The record of the run that just ended: its own, fresh, and marked as a clean exit.
  void expect_fresh_clean_record() {
    const Json state = _read_json(config / "session_state.json");
    EXPECT_NE(state.value("pid", 0), 4242);
    EXPECT_EQ(state.value("clean_exit", false), true);
    EXPECT_EQ(state.value("crashed", true), false);
    EXPECT_EQ(state.value("error", std::string("?")), "");
  }
};

TEST_F(ProgramRecovery, QuitEndsTheStartAndLeavesTheRecordForTheNextStart) {
  const auto program = start();
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(test::press_key_in_window(program->pid(), RECOVERY_TITLE, "Escape")) << "no recovery box";
  const auto run = program->wait();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test::read_bytes(config / "session_state.json"), CRASHED_STATE);
  EXPECT_FALSE(std::filesystem::exists(config / "crash_logs")) << "no marker or log of a new run";
  EXPECT_EQ(run.err.find("no main window"), std::string::npos) << run.err;
}

// A logout or `kill` while the box asks ends the start like its quit button, with the exit code
// of the signal; the single-instance socket, already claimed, goes with it.
TEST_F(ProgramRecovery, TerminationWhileTheBoxAsksEndsWith143AndLeavesNoSocket) {
  const auto program = start();
  ASSERT_TRUE(program->started());
  ASSERT_FALSE(test::wait_for_window(program->pid(), RECOVERY_TITLE).empty()) << "no recovery box";
  EXPECT_TRUE(std::filesystem::exists(runtime / test::INSTANCE_CHANNEL_NAME)) << "the channel comes before the box";
  program->send_signal(SIGTERM);
  const auto run = program->wait();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0) << "handled, not killed";
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_EQ(test::read_bytes(config / "session_state.json"), CRASHED_STATE);
  EXPECT_FALSE(std::filesystem::exists(runtime / test::INSTANCE_CHANNEL_NAME));
}

// The channel is claimed before the box: a second start while it asks is handed over to the first
// instead of running (and asking) beside it.
TEST_F(ProgramRecovery, SecondStartWhileTheBoxAsksIsHandedOver) {
  const auto first = start();
  ASSERT_TRUE(first->started());
  ASSERT_FALSE(test::wait_for_window(first->pid(), RECOVERY_TITLE).empty()) << "no recovery box";
  const auto second = start();
  ASSERT_TRUE(second->started());
  EXPECT_TRUE(test::press_key_in_window(second->pid(), "^Quorvale$", "Return")) << "the second start was not handed over";
  const auto second_run = second->wait();
  ASSERT_FALSE(second_run.timed_out);
  EXPECT_EQ(second_run.exit_code, 0) << second_run.err;

  ASSERT_TRUE(test::press_key_in_window(first->pid(), RECOVERY_TITLE, "Escape"));
  const auto first_run = first->wait();
  EXPECT_EQ(first_run.exit_code, 0) << first_run.err;
  EXPECT_EQ(test::read_bytes(config / "session_state.json"), CRASHED_STATE);
}

TEST_F(ProgramRecovery, ContinueStartsAFreshRunAndKeepsTheSettings) {
  const auto program = start();
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(test::press_key_in_window(program->pid(), RECOVERY_TITLE, "Return")) << "no recovery box";
  const auto run = program->wait();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("no main window"), std::string::npos) << run.err;
  expect_fresh_clean_record();
  EXPECT_EQ(test::read_bytes(config / "default_settings.json"), USER_SETTINGS);
}

TEST_F(ProgramRecovery, ResetWritesTheFactoryDocumentKeepingTheMachineIdAndBacksUpTheOldOne) {
  const auto program = start();
  ASSERT_TRUE(program->started());
  // The second button of the box, then the box that reports the reset.
  ASSERT_TRUE(test::press_key_in_window(program->pid(), RECOVERY_TITLE, "Tab space")) << "no recovery box";
  EXPECT_TRUE(test::press_key_in_window(program->pid(), RECOVERY_TITLE, "Return")) << "no report of the reset";
  const auto run = program->wait();
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  expect_fresh_clean_record();

  Json expected = factory_settings_document();
  expected["machine_id"] = "machine-7";
  EXPECT_EQ(_read_json(config / "default_settings.json").dump(), expected.dump()) << "factory keys, in order";
  std::vector<std::string> backups;
  for (const auto& entry : std::filesystem::directory_iterator(config / "backups"))
    backups.push_back(test::read_bytes(entry.path()));
  EXPECT_EQ(backups, std::vector<std::string>{USER_SETTINGS});
}

}  // namespace
}  // namespace brilvane
