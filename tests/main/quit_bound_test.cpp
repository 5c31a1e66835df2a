// The quit of the real program when the sound library waits for good: the user's client
// configuration of the sound library is a FIFO that no program writes, which the library opens
// on the window's worker and for the music mode's audio start, and waits there. A termination
// signal still ends the program: the lights go off, the settings are kept, the run is recorded as
// ended normally and standard error names what was left to the process' end. As the user whose
// HOME it is, and as root with that HOME (sudo -E), where the library reads a configuration of the
// run's own instead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/session_files.h"
#include "main/program_run.h"
#include "main/runtime_logs.h"
#include "main/window_keys.h"
#include "support/eventually.h"
#include "support/key_values.h"
#include "support/private_x_server.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Music mode from the start; a kept audio output the sound server lacks, which the window tells
// once it has read the server's list. Closing the window quits.
constexpr const char* SETTINGS =
    R"({"language": "en-US", "openrgb": {"auto_start": false, "port": 9},)"
    R"( "ui": {"main_mode": "music", "close_to_minimize": false, "global_hotkeys": false, "debug_console": false,)"
    R"( "audio_output_name": "a sink that is gone"}})";
constexpr const char* OUTPUTS_READ = "Audio output device not found: a sink that is gone";

// The program's threads that wait in the kernel for a FIFO's writer.
int threads_waiting_on_a_fifo(pid_t pid) {
  int waiting = 0;
  std::error_code error;
  for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end; !error && task != end;
       task.increment(error))
    waiting += test::read_bytes(task->path() / "wchan") == "wait_for_partner";
  return waiting;
}

void give_to(const fs::path& root, const test::UnprivilegedUser& user) {
  ASSERT_EQ(::chown(root.c_str(), user.uid, user.gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0);
}

class QuitBound : public ::testing::Test {
 protected:
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;
  test::TempFolder runtime;
  test::TempFolder installed;  // the program where its user can run it
  fs::path data = home / ".local" / "share";
  fs::path config = data / "Brilvane" / "config";
  fs::path state = runtime / "controller_state";
  // An X server of the test's own: the windows shown stand in no picture another test captures.
  std::unique_ptr<testing::PrivateXServer> screen;
  test::ScopedEnv env;

  void SetUp() override {
    BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
    screen = std::make_unique<testing::PrivateXServer>(1280, 800);
    ASSERT_EQ(screen->unavailable(), "");
    env.set("DISPLAY", screen->display());
    test::write_bytes(config / "default_settings.json", SETTINGS);
    fs::create_directories(home / ".config" / "pulse");
    ASSERT_EQ(::mkfifo((home / ".config" / "pulse" / "client.conf").c_str(), 0600), 0);
    give_to(home.path(), user);
    fs::permissions(runtime.path(), fs::perms::owner_all);
    give_to(runtime.path(), user);
    // A checkout in a folder of root's alone (/root) is out of the user's reach: the program, its
    // shipped settings and its assets are copied where the user may run them.
    const fs::path program(BRILVANE_SIMULATED_CONTROLLER_PROGRAM);
    fs::copy_file(program, installed / program.filename());
    for (const char* folder : {"config", "assets"})
      fs::copy(program.parent_path() / folder, installed / folder, fs::copy_options::recursive);
    fs::permissions(installed.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    // The libraries look in HOME.
    env.set("XDG_CONFIG_HOME", std::nullopt).set("PULSE_CLIENTCONFIG", std::nullopt).set("PULSE_COOKIE", std::nullopt);
  }

  std::unique_ptr<test::RunningProgram> start(bool as_the_user) {
    std::vector<std::string> arguments;
    std::string executable = (installed / fs::path(BRILVANE_SIMULATED_CONTROLLER_PROGRAM).filename()).string();
    if (as_the_user && ::geteuid() == 0) {
      arguments = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid), "--clear-groups",
                   "--", executable};
      executable = "/usr/bin/setpriv";
    }
    return std::make_unique<test::RunningProgram>(
        arguments,
        std::vector<std::string>{"HOME=" + home.path().string(), "LOCALAPPDATA=" + data.string(),
                                 "XDG_RUNTIME_DIR=" + runtime.path().string(), "QT_QPA_PLATFORM=xcb",
                                 "BRILVANE_CONTROLLER_STATE=" + state.string(), "QUORVALE_ENV_CHECK_DELAY_MS=600000"},
        executable);
  }

  std::string controller(const std::string& key) const {
    const auto values = test::key_values(test::read_bytes(state));
    const auto found = values.find(key);
    return found == values.end() ? "" : found->second;
  }
};

TEST_F(QuitBound, ATerminationEndsTheProgramWhileTheSoundLibraryWaitsOnAFifo) {
  for (const bool as_the_user : {true, false}) {
    SCOPED_TRACE(as_the_user ? "as the user" : "as root in the user's HOME");
    if (!as_the_user && ::geteuid() != 0) continue;
    fs::remove_all(runtime / "controller_state");
    const auto program = start(as_the_user);
    ASSERT_TRUE(program->started());
    ASSERT_FALSE(test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE, 60s).empty()) << "no main window";
    ASSERT_TRUE(test::eventually([&] { return controller("power") == "on"; }, 30s)) << "the output did not start";
    // The sound library has read its configuration: it waits on the FIFO (the window's worker, the
    // audio start), or it read a configuration of the run's own and listed the server's outputs.
    ASSERT_TRUE(test::eventually(
        [&] {
          return threads_waiting_on_a_fifo(program->pid()) > 0 ||
                 test::runtime_logs_text(config).find(OUTPUTS_READ) != std::string::npos;
        },
        60s, 50ms))
        << "the sound library was never asked";

    program->send_signal(SIGTERM);
    const test::ProgramRun run = program->wait(20s);
    ASSERT_FALSE(run.timed_out) << "the quit waited for the sound library";
    EXPECT_EQ(run.exit_code, 143) << run.err;
    EXPECT_EQ(controller("power"), "off") << "the lights stayed on";
    EXPECT_TRUE(_read_json(config / "session_state.json").value("clean_exit", false));
    EXPECT_EQ(_read_json(config / "default_settings.json")["ui"].value("main_mode", ""), "music");
    if (as_the_user) {
      EXPECT_NE(run.err.find("did not return in time; left to the process' end"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace brilvane
