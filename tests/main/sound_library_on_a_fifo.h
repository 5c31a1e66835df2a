#pragma once
// The real program (with a simulated controller) as a user, in a HOME of the test's, on an X
// server of the test's own (`ProgramInUsersHome`), and as such a user whose client configuration
// of the sound library is a FIFO that no program writes (`SoundLibraryOnAFifo`): the library opens
// it on the window's sound worker and for the music mode's audio open, and waits there. The
// program starts in music mode with a kept audio output the sound server lacks, which the window
// tells once it has read the server's list. `release_fifo` puts an empty configuration in its
// place and lets the waiting opens go on, as a library that answers late.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/program_run.h"
#include "main/window_keys.h"
#include "support/key_values.h"
#include "support/private_x_server.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane::test {

namespace fs = std::filesystem;

// Music mode from the start; a kept audio output the sound server lacks. Closing the window quits.
inline std::string sound_fifo_settings(const std::string& language) {
  return R"({"language": ")" + language + R"(", "openrgb": {"auto_start": false, "port": 9},)"
         R"( "ui": {"main_mode": "music", "close_to_minimize": false, "global_hotkeys": false, "debug_console": false,)"
         R"( "audio_output_name": "a sink that is gone"}})";
}
inline constexpr const char* OUTPUTS_READ = "Audio output device not found: a sink that is gone";

// The program's threads that wait in the kernel for a FIFO's writer.
inline int threads_waiting_on_a_fifo(pid_t pid) {
  int waiting = 0;
  std::error_code error;
  for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end; !error && task != end;
       task.increment(error))
    waiting += read_bytes(task->path() / "wchan") == "wait_for_partner";
  return waiting;
}

inline void give_to(const fs::path& root, const UnprivilegedUser& user) {
  ASSERT_EQ(::chown(root.c_str(), user.uid, user.gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0);
}

class ProgramInUsersHome : public ::testing::Test {
 protected:
  const UnprivilegedUser user = unprivileged_user();
  TempFolder home;
  TempFolder runtime;
  TempFolder installed;  // the program where its user can run it
  fs::path data = home / ".local" / "share";
  fs::path config = data / "Brilvane" / "config";
  fs::path state = runtime / "controller_state";
  // An X server of the test's own: the windows shown stand in no picture another test captures.
  std::unique_ptr<testing::PrivateXServer> screen;
  ScopedEnv env;

  void SetUp() override {
    BRILVANE_NEEDS_SERVICE(!window_keys_unavailable().empty(), window_keys_unavailable());
    screen = std::make_unique<testing::PrivateXServer>(1280, 800);
    ASSERT_EQ(screen->unavailable(), "");
    env.set("DISPLAY", screen->display());
    write_language("en-US");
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

  // The settings of the next start, in `language`.
  void write_language(const std::string& language) {
    write_bytes(config / "default_settings.json", sound_fifo_settings(language));
    if (::geteuid() == 0) give_to(home.path(), user);
  }

  // A FIFO that no program writes at `place` in HOME, the user's.
  void put_fifo(const fs::path& place) {
    fs::create_directories((home / place).parent_path());
    ASSERT_EQ(::mkfifo((home / place).c_str(), 0600), 0) << place;
    give_to(home.path(), user);
  }

  // `wrapper`: a program that starts the program with its arguments (nohup).
  std::unique_ptr<RunningProgram> start(bool as_the_user, const std::vector<std::string>& extra_env = {},
                                        const std::string& wrapper = "") {
    std::vector<std::string> arguments;
    std::string executable = (installed / fs::path(BRILVANE_SIMULATED_CONTROLLER_PROGRAM).filename()).string();
    if (!wrapper.empty()) {
      arguments = {executable};
      executable = wrapper;
    }
    if (as_the_user && ::geteuid() == 0) {
      std::vector<std::string> as_user = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                                          "--clear-groups", "--", executable};
      as_user.insert(as_user.end(), arguments.begin(), arguments.end());
      arguments = std::move(as_user);
      executable = "/usr/bin/setpriv";
    }
    std::vector<std::string> environment{"HOME=" + home.path().string(), "LOCALAPPDATA=" + data.string(),
                                         "XDG_RUNTIME_DIR=" + runtime.path().string(), "QT_QPA_PLATFORM=xcb",
                                         "BRILVANE_CONTROLLER_STATE=" + state.string(),
                                         "QUORVALE_ENV_CHECK_DELAY_MS=600000"};
    environment.insert(environment.end(), extra_env.begin(), extra_env.end());
    return std::make_unique<RunningProgram>(arguments, environment, executable);
  }

  std::string controller(const std::string& key) const {
    const auto values = key_values(read_bytes(state));
    const auto found = values.find(key);
    return found == values.end() ? "" : found->second;
  }

};

class SoundLibraryOnAFifo : public ProgramInUsersHome {
 protected:
  fs::path client_conf = home / ".config" / "pulse" / "client.conf";

  void SetUp() override {
    ProgramInUsersHome::SetUp();
    put_fifo(".config/pulse/client.conf");
  }

  // The library answers at last: an empty configuration takes the FIFO's place, and the opens that
  // wait on the FIFO get a writer that closes at once, so they read an empty one too.
  void release_fifo() {
    const int writer = ::open(client_conf.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    fs::remove(client_conf);
    write_bytes(client_conf, "");
    ASSERT_EQ(::chown(client_conf.c_str(), user.uid, user.gid), 0);
    ::close(writer);
  }
};

}  // namespace brilvane::test
