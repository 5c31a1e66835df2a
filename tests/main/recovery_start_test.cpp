// A windowed start of the real program after a run that did not end cleanly: the recovery box
// appears, each of its answers, typed on the test script's X server, leads where it should, and a
// termination signal at any box of the start ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/factory_settings.h"
#include "app/startup/session_files.h"
#include "main/instance_stand_in.h"
#include "main/program_run.h"
#include "main/runs_folders.h"
#include "main/window_keys.h"
#include "support/required_service.h"
#include "support/temp_folder.h"

namespace brilvane {
namespace {

constexpr const char* CRASHED_STATE =
    R"({"pid": 4242, "clean_exit": false, "crashed": true, "crash_file": "/x/crash_1.log", "error": "boom"})";
// No OpenRGB server start, closing the window quits (the start shows the main window after the box),
// and the program starts with the desktop.
constexpr const char* USER_SETTINGS =
    R"({"machine_id": "machine-7", "language": "de-DE", "openrgb": {"auto_start": false, "port": 9},)"
    R"( "ui": {"auto_start": true, "close_to_minimize": false, "debug_console": false}})";
constexpr const char* RECOVERY_TITLE = "^Wiederherstellung$";  // the settings say de-DE

class ProgramRecovery : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::TempFolder runtime;
  test::TempFolder xdg;  // the autostart folder, never the user's
  std::filesystem::path config = home / "Brilvane" / "config";
  // Left by an earlier run that started with the desktop.
  std::filesystem::path autostart_entry = xdg / "autostart" / "Quorvale_Control_Platform.desktop";

  void SetUp() override {
    BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
    lay_out_files();
  }

  // The files a run that did not end cleanly left, and nothing of a later start.
  void lay_out_files() {
    std::filesystem::remove_all(config);
    test::write_bytes(config / "session_state.json", CRASHED_STATE);
    test::write_bytes(config / "default_settings.json", USER_SETTINGS);
    test::write_bytes(autostart_entry, "[Desktop Entry]\nType=Application\nName=Brilvane\nExec=/x/brilvane\n");
  }

  std::unique_ptr<test::RunningProgram> start() {
    return test::start_windowed(home.path(), runtime.path(), {"XDG_CONFIG_HOME=" + xdg.path().string()});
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
  EXPECT_FALSE(std::filesystem::exists(config / "backups"));
}

// A logout, `kill` or Ctrl+C in the terminal at any box of the start ends it like the recovery
// box's quit button, with the exit code of the signal: the box closes, no later box opens, the
// settings stay as they were when the box came, and the single-instance socket, already claimed,
// goes with it. Each box is reached as a user reaches it, by keys typed into the boxes before it.
TEST_F(ProgramRecovery, TerminationAtEachBoxOfTheStartEndsItWithTheSignalsCodeAndKeepsTheSettings) {
  const struct {
    const char* box;
    bool backups_blocked;              // a file where the backups folder belongs
    std::vector<std::string> answers;  // typed into the boxes before it, one each
    bool instance_running = false;     // another instance holds the channel
    int signal = SIGTERM;
  } rows[] = {
      {"the recovery box", false, {}},
      {"the question when the settings cannot be backed up", true, {"Tab space"}},
      {"the report that the settings were kept", true, {"Tab space", "Return"}},
      {"the report of the reset", false, {"Tab space"}},
      {"the notice that another instance runs", false, {}, true},
      {"Ctrl+C at the recovery box", false, {}, false, SIGINT},
      {"Ctrl+C at the report of the reset", false, {"Tab space"}, false, SIGINT},
      {"Ctrl+C at the notice that another instance runs", false, {}, true, SIGINT},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.box);
    lay_out_files();
    if (row.backups_blocked) test::write_bytes(config / "backups", "not a folder");
    std::optional<test::RunningInstanceStandIn> instance;
    if (row.instance_running) {
      instance.emplace(runtime / test::INSTANCE_CHANNEL_NAME);
      ASSERT_TRUE(instance->listening());
    }
    const auto program = start();
    ASSERT_TRUE(program->started());
    const std::string title = row.instance_running ? "^Brilvane$" : RECOVERY_TITLE;
    std::string box = test::wait_for_window(program->pid(), title);
    ASSERT_FALSE(box.empty()) << "no first box";
    for (const std::string& keys : row.answers) {
      ASSERT_TRUE(test::press_key_in_window(program->pid(), title, keys));
      ASSERT_TRUE(test::eventually([&] { return test::window_gone(program->pid(), box); }, std::chrono::seconds(30)));
      box = test::wait_for_window(program->pid(), title);
      ASSERT_FALSE(box.empty()) << "no box after " << keys;
    }
    if (!row.instance_running) {
      EXPECT_TRUE(std::filesystem::exists(runtime / test::INSTANCE_CHANNEL_NAME)) << "the channel comes before the box";
    }
    const std::string settings = test::read_bytes(config / "default_settings.json");
    program->send_signal(row.signal);
    const auto run = program->wait();
    ASSERT_FALSE(run.timed_out) << "the program did not end: a later box opened";
    EXPECT_EQ(run.signal, 0) << "handled, not killed";
    EXPECT_EQ(run.exit_code, 128 + row.signal) << run.err;
    EXPECT_EQ(test::read_bytes(config / "default_settings.json"), settings);
    EXPECT_EQ(test::read_bytes(config / "session_state.json"), CRASHED_STATE);
    EXPECT_FALSE(std::filesystem::exists(config / "crash_logs")) << "no marker or log of a new run";
    if (!row.instance_running) {
      EXPECT_FALSE(std::filesystem::exists(runtime / test::INSTANCE_CHANNEL_NAME));
    }
  }
}

// The channel is claimed before the box: a second start while it asks is handed over to the first
// instead of running (and asking) beside it.
TEST_F(ProgramRecovery, SecondStartWhileTheBoxAsksIsHandedOver) {
  const auto first = start();
  ASSERT_TRUE(first->started());
  ASSERT_FALSE(test::wait_for_window(first->pid(), RECOVERY_TITLE).empty()) << "no recovery box";
  const auto second = start();
  ASSERT_TRUE(second->started());
  EXPECT_TRUE(test::press_key_in_window(second->pid(), "^Brilvane$", "Return")) << "the second start was not handed over";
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
  ASSERT_TRUE(test::close_window(program->pid(), test::MAIN_WINDOW_TITLE, std::chrono::seconds(30))) << "no main window";
  const auto run = program->wait(std::chrono::seconds(30));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  expect_fresh_clean_record();
  // The user's document stays (the window adds its own keys to it); no reset, no backup.
  const Json settings = _read_json(config / "default_settings.json");
  EXPECT_EQ(settings.value("language", std::string()), "de-DE");
  EXPECT_EQ(settings["openrgb"].value("port", 0), 9);
  EXPECT_FALSE(std::filesystem::exists(config / "backups"));
  EXPECT_TRUE(std::filesystem::exists(autostart_entry));
}

TEST_F(ProgramRecovery, ResetWritesTheFactoryDocumentKeepingTheMachineIdAndBacksUpTheOldOne) {
  const auto program = start();
  ASSERT_TRUE(program->started());
  // The second button of the box, then the box that reports the reset.
  ASSERT_TRUE(test::press_key_in_window(program->pid(), RECOVERY_TITLE, "Tab space")) << "no recovery box";
  EXPECT_TRUE(test::press_key_in_window(program->pid(), RECOVERY_TITLE, "Return")) << "no report of the reset";
  // The start goes on to the main window, which with the factory settings closes to the taskbar:
  // the test ends the program once the window stands.
  EXPECT_FALSE(test::wait_for_only_window(program->pid(), test::MAIN_WINDOW_TITLE, std::chrono::seconds(40)).empty())
      << "no main window";
  // Killed, a run as root leaves the folder it made for its run: removed here, not left to the next.
  const std::filesystem::path runs_folder = test::runs_folder_of(program->pid());
  program->send_signal(SIGKILL);
  program->wait();
  if (!runs_folder.empty()) std::filesystem::remove_all(runs_folder);
  EXPECT_NE(_read_json(config / "session_state.json").value("pid", 0), 4242) << "a fresh record";

  // The factory keys in order; the window turned the kept machine id into its 20-digit form and
  // saved the display it filled in, and the controller marked its one-time capture-source
  // migration as done.
  Json written = _read_json(config / "default_settings.json");
  EXPECT_EQ(written.value("machine_id", std::string()).size(), 20u);
  written.erase("machine_id");
  written["capture"].erase("source_auto_migration");
  written["capture"].erase("display_index");
  written["capture"].erase("display_label");
  Json expected = factory_settings_document();
  expected.erase("machine_id");
  EXPECT_EQ(written.dump(), expected.dump()) << "factory keys, in order";
  std::vector<std::string> backups;
  for (const auto& entry : std::filesystem::directory_iterator(config / "backups"))
    backups.push_back(test::read_bytes(entry.path()));
  EXPECT_EQ(backups, std::vector<std::string>{USER_SETTINGS});
  // The factory settings start nothing with the desktop, and no entry is left to do it.
  EXPECT_FALSE(std::filesystem::exists(autostart_entry));
}

}  // namespace
}  // namespace brilvane
