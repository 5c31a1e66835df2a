// The real program as root in a user's HOME with the user's XDG variables (sudo -E): no library it
// loads runs code of the user's or reads the user's configuration. ALSA (under PortAudio, for the
// music mode from the microphone, and from the PC where the sound server's own client fails at
// once) loads no library that a pcm_type of the user's ~/.asoundrc or
// $XDG_CONFIG_HOME/alsa/asoundrc names, but the system's configuration as before; fontconfig opens
// no file an <include> of the user's fonts.conf names; D-Bus and Qt's accessibility bridge run no
// program a bus address of the user's names; and the window still comes up, on an X server that
// asks for the user's authority file. A run that was killed leaves the folder it made for its run,
// which the next run removes, and only it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "main/program_run.h"
#include "main/runs_folders.h"
#include "main/window_keys.h"
#include "support/eventually.h"
#include "support/private_x_server.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where a run as root finds no sound server: the sound server's own client fails at once.
constexpr const char* NO_SOUND_SERVER = "unix:/proc/brilvane-test-no-sound-server";

std::string settings(const std::string& language, const std::string& main_mode, const std::string& music_source) {
  return R"({"language": ")" + language + R"(", "openrgb": {"auto_start": false, "port": 9},)"
         R"( "ui": {"main_mode": ")" + main_mode + R"(", "music_source": ")" + music_source + R"(",)"
         R"( "close_to_minimize": false, "global_hotkeys": false, "debug_console": false}})";
}

// What stands under `folder` that is not the user's `uid`'s.
std::vector<std::string> not_the_users(const fs::path& folder, uid_t uid) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid != uid) found.push_back(entry.path().string());
  }
  return found;
}

// The planted library copied to `to`: loaded, it writes `to` with ".loaded" added.
fs::path planted_library_at(const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(BRILVANE_PLANTED_LIBRARY, to);
  return to;
}
fs::path loaded_marker(const fs::path& library) { return library.string() + ".loaded"; }

// A user's HOME as sudo -E leaves it: HOME, and an XDG_CONFIG_HOME of the user's own in it; the
// program's own files in ~/.local/share. A root-owned runtime folder keeps the run's instance
// channel apart from other tests' runs.
struct UsersHome {
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;
  test::TempFolder runtime;
  fs::path xdg_config = home / "dotfiles";
  fs::path config = home / ".local" / "share" / "Brilvane" / "config";

  // Hands everything in HOME to the user, as the user made it.
  void give_to_user() const {
    ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
      ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0);
  }
  std::vector<std::string> environment(const std::string& display) const {
    return {"HOME=" + home.path().string(), "XDG_CONFIG_HOME=" + xdg_config.string(),
            "XDG_RUNTIME_DIR=" + runtime.path().string(), "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
            "BRILVANE_CONTROLLER_STATE=" + (runtime / "controller_state").string(),
            "QUORVALE_ENV_CHECK_DELAY_MS=600000"};
  }
};

class ProgramRootLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only a run as root hands the libraries the user's folders";
    BRILVANE_NEEDS_SERVICE(!test::window_keys_unavailable().empty(), test::window_keys_unavailable());
    // The program's own files go to ~/.local/share, from HOME.
    env.set("LOCALAPPDATA", std::nullopt).set("XDG_DATA_HOME", std::nullopt).set("XDG_CACHE_HOME", std::nullopt);
    env.set("PULSE_COOKIE", std::nullopt).set("PULSE_CLIENTCONFIG", std::nullopt).set("XAUTHORITY", std::nullopt);
  }
  test::ScopedEnv env;
};

// The system's ALSA configuration, in a mount namespace of the run's own, makes the default device
// a library of root's: it is loaded when ALSA has read its configuration and opened that device,
// as it would the user's in its place had the user's configuration been read.
TEST_F(ProgramRootLibraries, NoLibraryTheUsersAlsaConfigurationNamesIsLoaded) {
  const char* const alsa_conf_folder = "/etc/alsa/conf.d";
  ASSERT_TRUE(fs::is_directory(alsa_conf_folder)) << "ALSA reads no folder of the system's configuration";
  const struct {
    const char* name;
    const char* music_source;
    bool in_xdg_config;  // else ~/.asoundrc
  } cases[] = {
      {"music from the microphone, ~/.asoundrc", "mic", false},
      {"music from the microphone, $XDG_CONFIG_HOME/alsa/asoundrc", "mic", true},
      {"music from the PC without a sound server, ~/.asoundrc", "pc", false},
      {"music from the PC without a sound server, $XDG_CONFIG_HOME/alsa/asoundrc", "pc", true},
  };
  const testing::PrivateXServer screen(1280, 800);
  ASSERT_EQ(screen.unavailable(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsersHome users;
    test::write_bytes(users.config / "default_settings.json", settings("en-US", "music", c.music_source));
    const fs::path users_library = planted_library_at(users.home / "sound" / "planted.so");
    const std::string users_conf =
        "pcm_type.planted { lib \"" + users_library.string() + "\" }\npcm.!default { type planted }\n";
    test::write_bytes(c.in_xdg_config ? users.xdg_config / "alsa" / "asoundrc" : users.home / ".asoundrc", users_conf);
    users.give_to_user();
    test::TempFolder system;  // root's alone
    const fs::path systems_library = planted_library_at(system / "systems.so");
    test::write_bytes(system / "conf.d" / "50-default.conf", "pcm_type.systems { lib \"" + systems_library.string() +
                                                                  "\" }\npcm.!default { type systems }\n");

    std::vector<std::string> environment = users.environment(screen.display());
    environment.push_back(std::string("PULSE_SERVER=") + NO_SOUND_SERVER);
    test::RunningProgram program({}, environment, BRILVANE_SIMULATED_CONTROLLER_PROGRAM,
                                 {{(system / "conf.d").string(), alsa_conf_folder}});
    ASSERT_TRUE(program.started());
    const bool opened = test::eventually(
        [&] { return fs::exists(loaded_marker(users_library)) || fs::exists(loaded_marker(systems_library)); }, 60s,
        50ms);
    program.send_signal(SIGTERM);
    const test::ProgramRun run = program.wait(std::chrono::seconds(30));
    ASSERT_TRUE(opened) << "ALSA never opened its default device\n" << run.err;
    EXPECT_FALSE(fs::exists(loaded_marker(users_library)))
        << "the user's library was loaded: " << test::read_bytes(loaded_marker(users_library));
    EXPECT_TRUE(fs::exists(loaded_marker(systems_library))) << "the system's configuration was not read";
  }
}

// The user's fonts.conf includes a file of root's, and the user's session and accessibility bus
// addresses name a program of the user's. The window comes up with the system's fonts on an X
// server that asks for the user's cookie, in English and in German; root's file is never opened,
// the program never runs, and nothing of root's is left in the user's HOME.
TEST_F(ProgramRootLibraries, TheWindowComesUpWithoutTheUsersFontConfigurationOrBuses) {
  for (const char* language : {"en-US", "de-DE"}) {
    SCOPED_TRACE(language);
    UsersHome users;
    test::write_bytes(users.config / "default_settings.json", settings(language, "screen", "pc"));
    test::TempFolder roots;  // root's alone
    const fs::path roots_file = roots / "fonts-of-roots.conf";
    test::write_bytes(roots_file, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    test::write_bytes(users.xdg_config / "fontconfig" / "fonts.conf",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                      "<fontconfig><include ignore_missing=\"yes\">" +
                          roots_file.string() + "</include></fontconfig>\n");
    const fs::path ran = users.home / "bus-program-ran";
    const fs::path bus_program = users.home / "bus-program";
    test::write_bytes(bus_program, "#!/bin/sh\necho \"$@\" >> " + ran.string() + "\n");
    fs::permissions(bus_program, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                     fs::perms::group_read | fs::perms::others_read);
    const fs::path authority = users.home / ".Xauthority";
    ASSERT_TRUE(testing::write_x_authority(authority.string(), "a cookie of 16 b"));
    fs::permissions(authority, fs::perms::owner_read | fs::perms::owner_write);
    users.give_to_user();
    const testing::PrivateXServer screen(1280, 800, authority.string());
    ASSERT_EQ(screen.unavailable(), "");
    // The test's own clients (xdotool, its X connection) present the same cookie.
    test::ScopedEnv display;
    display.set("DISPLAY", screen.display()).set("XAUTHORITY", authority.string());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, roots_file.c_str(), IN_OPEN), 0);

    std::vector<std::string> environment = users.environment(screen.display());
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unixexec:path=" + bus_program.string() + ",argv1=session");
    environment.push_back("AT_SPI_BUS_ADDRESS=unixexec:path=" + bus_program.string() + ",argv1=accessibility");
    test::RunningProgram program({}, environment, BRILVANE_SIMULATED_CONTROLLER_PROGRAM);
    ASSERT_TRUE(program.started());
    // Closed once the start has handed over to it, as a window manager's close button does.
    const bool closed = test::close_window(program.pid(), test::MAIN_WINDOW_TITLE, 60s);
    const test::ProgramRun run = program.wait(std::chrono::seconds(30));
    ASSERT_TRUE(closed) << "no main window on the X server that asks for the user's cookie\n" << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;

    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "root's file was opened";
    ::close(watch);
    EXPECT_FALSE(fs::exists(ran)) << "the user's bus program ran: " << test::read_bytes(ran);
    EXPECT_EQ(not_the_users(users.home.path(), users.user.uid), std::vector<std::string>{})
        << "left to root in the user's HOME";
  }
}

// The folder of a run that was killed is removed by the next run as root, which removes no folder of
// a run still going.
TEST_F(ProgramRootLibraries, TheNextRunRemovesTheFolderOfAKilledRunAndOnlyIt) {
  UsersHome users;
  test::write_bytes(users.config / "default_settings.json", R"({"openrgb": {"auto_start": false, "port": 9}})");
  users.give_to_user();
  const std::vector<std::string> environment = users.environment(":0");
  const auto folder_of = [](const test::RunningProgram& program) {
    fs::path folder;
    test::eventually([&] { return !(folder = test::runs_folder_of(program.pid())).empty(); }, 30s, 20ms);
    return folder;
  };
  test::RunningProgram going({"--headless", "--seconds", "120"}, environment);
  test::RunningProgram killed({"--headless", "--seconds", "120"}, environment);
  const fs::path going_folder = folder_of(going);
  const fs::path killed_folder = folder_of(killed);
  ASSERT_FALSE(going_folder.empty() || killed_folder.empty()) << "a run as root made no folder of its own";
  killed.send_signal(SIGKILL);
  killed.wait();

  const test::ProgramRun next = test::RunningProgram({"--headless", "--seconds", "0"}, environment).wait(60s);
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_FALSE(fs::exists(killed_folder)) << "the killed run's folder stayed";
  const bool kept = fs::is_directory(going_folder);
  going.send_signal(SIGTERM);
  const test::ProgramRun went = going.wait(30s);
  EXPECT_TRUE(kept) << "the folder of a run still going was removed; that run ended with " << went.exit_code << ", "
                    << went.signal << ":\n" << went.err;
  EXPECT_FALSE(fs::exists(going_folder)) << "a run that ended left its folder";
  std::error_code ignored;
  fs::remove_all(killed_folder, ignored);
}

}  // namespace
}  // namespace brilvane
