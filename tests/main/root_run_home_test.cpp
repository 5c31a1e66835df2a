// A whole windowed run of the real program as root with a user's HOME (sudo -E, su -m): nothing
// of root's is left in that HOME, the files of the libraries it loads included, so the user's own
// programs (their sound clients among them) can still read what stands there; not even where the
// session record was a second name of a file of root's (as a user may make one where
// protected_hardlinks is off), which the run replaces with the user's own. A pipe the user put in
// place of the sound library's client configuration holds nothing up: the window reads the sound
// server's outputs, and the pipe's refusal is told once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main/program_run.h"
#include "main/runtime_logs.h"
#include "main/window_keys.h"
#include "support/eventually.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/tone_player.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// A kept audio output the sound server does not have: the window says so once it has read the
// server's list, which tells the test the sound library has done its work. Closing the window quits.
constexpr const char* USERS_HOME_SETTINGS =
    R"({"language": "en-US", "openrgb": {"auto_start": false, "port": 9},)"
    R"( "ui": {"close_to_minimize": false, "global_hotkeys": false, "debug_console": false,)"
    R"( "audio_output_name": "a sink that is gone"}})";

// What a case puts in the user's HOME before the run.
enum class Planted { nothing, session_record_a_second_name, pipe_for_client_conf };

// How often `part` stands in `text`.
size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// One windowed run as root in a new HOME of the user's, closed as a user closes it.
void run_as_root_in_a_users_home(Planted planted) {
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;
  test::TempFolder runtime;
  test::TempFolder roots_alone;
  const fs::path data = home / ".local" / "share";
  const fs::path config = data / "Brilvane" / "config";
  test::write_bytes(config / "default_settings.json", USERS_HOME_SETTINGS);
  for (const auto& entry : fs::recursive_directory_iterator(home.path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
  const std::string roots_record = R"({"clean_exit": true, "error": "root's"})";
  const bool session_record_a_second_name = planted == Planted::session_record_a_second_name;
  if (session_record_a_second_name) {
    test::write_bytes(roots_alone / "record.json", roots_record);
    fs::permissions(roots_alone / "record.json", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(roots_alone / "record.json", config / "session_state.json");
  }
  const fs::path client_conf = home / ".config" / "pulse" / "client.conf";
  if (planted == Planted::pipe_for_client_conf) {
    for (const fs::path& folder : {client_conf.parent_path().parent_path(), client_conf.parent_path()}) {
      fs::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), user.uid, user.gid), 0);
    }
    ASSERT_EQ(::mkfifo(client_conf.c_str(), 0600), 0);
    ASSERT_EQ(::lchown(client_conf.c_str(), user.uid, user.gid), 0);
  }
  // Where the libraries look by default: the user's HOME.
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", std::nullopt).set("XDG_CACHE_HOME", std::nullopt).set("XDG_DATA_HOME", std::nullopt);
  env.set("PULSE_COOKIE", std::nullopt);

  const auto program = test::start_windowed(data, runtime.path(), {"HOME=" + home.path().string()});
  ASSERT_TRUE(program->started());
  const std::string outputs_read = "Audio output device not found: a sink that is gone";
  EXPECT_TRUE(test::eventually([&] { return test::runtime_logs_text(config).find(outputs_read) != std::string::npos; },
                               std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << "the window never read the sound server's outputs";
  // Closed as a window manager's close button does (a desktop's tray may show the icon beside it).
  const std::string window = test::wait_for_window(program->pid(), test::MAIN_WINDOW_TITLE);
  ASSERT_FALSE(window.empty()) << "no main window";
  testing::X11Client().request_close(static_cast<xcb_window_t>(std::stoul(window)));
  const test::ProgramRun run = program->wait(std::chrono::seconds(30));
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;

  std::vector<std::string> roots;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid != user.uid) roots.push_back(entry.path().string());
  }
  EXPECT_EQ(roots, std::vector<std::string>{}) << "left to root in the user's HOME";
  EXPECT_FALSE(test::runtime_logs_text(config).empty());
  if (session_record_a_second_name) {
    EXPECT_EQ(test::read_bytes(roots_alone / "record.json"), roots_record) << "root's file changed";
  }
  if (planted == Planted::pipe_for_client_conf) {
    EXPECT_EQ(count_of(run.err, "[sound] refused the client configuration " + client_conf.string() + ":"), 1u)
        << run.err;
  }
}

TEST(ProgramRunAsRoot, AWindowedRunLeavesNothingOfRootsInTheUsersHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root leaves root's files";
  BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
  BRILVANE_NEEDS_SERVICE(testing::test_sink().empty(), "no PulseAudio test sink (run under scripts/test_services.sh)");
  const struct {
    const char* name;
    Planted planted;
  } cases[] = {
      {"the user's files only", Planted::nothing},
      {"the session record a second name of root's file", Planted::session_record_a_second_name},
      {"a pipe of the user's at ~/.config/pulse/client.conf", Planted::pipe_for_client_conf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_as_root_in_a_users_home(c.planted);
  }
}

}  // namespace
}  // namespace brilvane
