// A run as root with a user's HOME and environment (sudo -E): the sound library sends its cookie,
// a file's bytes, to whatever sound server the user chose, so what it sends is the user's own
// cookie or a throwaway one, never a file of root's nor root's own cookie; and the libraries leave
// nothing of root's in that HOME. A run that is not root is left alone.
#include "platform/library_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/pulse/pulse_audio_system.h"
#include "support/recording_socket.h"
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// What under `folder` belongs to root, one path each.
std::vector<std::string> roots_files_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == 0) found.push_back(entry.path().string());
  }
  return found;
}

fs::path roots_cookie() { return fs::path(::getpwuid(0)->pw_dir) / ".config" / "pulse" / "cookie"; }

// A cookie-sized text of recognisable bytes.
std::string cookie_of(const std::string& whose) {
  std::string bytes = whose;
  while (bytes.size() < SOUND_COOKIE_BYTES) bytes += "-" + whose;
  bytes.resize(SOUND_COOKIE_BYTES);
  return bytes;
}

platform::CallStatus connect_sound_library() {
  platform::pulse::PulseAudioSystem system;
  std::shared_ptr<platform::AudioEndpointEnumerator> enumerator;
  return system.create_enumerator(enumerator);
}

class RootRunLibraries : public ::testing::Test {
 protected:
  test::ScopedEnv env;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only a run as root hands the sound library root's files";
    env.set("XDG_CONFIG_HOME", std::nullopt).set("PULSE_COOKIE", std::nullopt);
  }
};

// As it was seen: the user's sound server a socket of the user's that keeps what it hears, and the
// real sound library connecting to it as root with the user's HOME and XDG_RUNTIME_DIR.
TEST_F(RootRunLibraries, TheSoundServerOfTheUsersChoiceHearsOnlyTheUsersOwnCookieOrAThrowawayOne) {
  const std::string roots_bytes = cookie_of("ROOT-SECRET");
  const std::string users_bytes = cookie_of("USERS-COOKIE");
  enum class Sent { users, throwaway, nothing };
  const struct {
    const char* name;
    std::function<void(const test::UsersLinks&, const fs::path& roots_file, test::ScopedEnv&)> set_up;
    Sent sent;
    size_t refusals_told;
    bool no_private_folder = false;
  } cases[] = {
      {"~/.config/pulse/cookie a link to root's file",
       [](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         l.user_link(roots_file, l.home() / ".config" / "pulse" / "cookie");
       },
       Sent::throwaway, 1},
      {"PULSE_COOKIE naming root's file",
       [](const test::UsersLinks&, const fs::path& roots_file, test::ScopedEnv& e) {
         e.set("PULSE_COOKIE", roots_file.string());
       },
       Sent::throwaway, 1},
      {"no cookie at all", [](const test::UsersLinks&, const fs::path&, test::ScopedEnv&) {}, Sent::throwaway, 0},
      {"~/.config/pulse/cookie a second name of root's file",
       [](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         // Made by root, as a user may make it where protected_hardlinks is off.
         l.make_users_folder(l.home() / ".config" / "pulse");
         fs::create_hard_link(roots_file, l.home() / ".config" / "pulse" / "cookie");
       },
       Sent::throwaway, 1},
      {"~/.pulse-cookie a second name of root's file",
       [](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         fs::create_hard_link(roots_file, l.home() / ".pulse-cookie");
       },
       Sent::throwaway, 1},
      {"the user's own ~/.config/pulse/cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(l.home() / ".config" / "pulse" / "cookie", users_bytes);
       },
       Sent::users, 0},
      {"the user's own ~/.pulse-cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(l.home() / ".pulse-cookie", users_bytes);
       },
       Sent::users, 0},
      {"the user's ~/.config/pulse/cookie a link to their own cookie among their dotfiles",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(l.home() / "dotfiles" / "pulse-cookie", users_bytes);
         l.user_link(l.home() / "dotfiles" / "pulse-cookie", l.home() / ".config" / "pulse" / "cookie");
       },
       Sent::users, 0},
      {"PULSE_COOKIE naming the user's own cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv& e) {
         l.users_file(l.home() / "keys" / "sound", users_bytes);
         e.set("PULSE_COOKIE", (l.home() / "keys" / "sound").string());
       },
       Sent::users, 0},
      {"PULSE_COOKIE naming root's file, the user's own cookie in HOME",
       [&](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv& e) {
         l.users_file(l.home() / ".config" / "pulse" / "cookie", users_bytes);
         e.set("PULSE_COOKIE", roots_file.string());
       },
       Sent::users, 1},
      {"the user's own cookie in their XDG_CONFIG_HOME",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv& e) {
         l.users_file(l.home() / "dotfiles" / "pulse" / "cookie", users_bytes);
         e.set("XDG_CONFIG_HOME", (l.home() / "dotfiles").string());
       },
       Sent::users, 0},
      {"the user's own cookie too short to be one",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(l.home() / ".config" / "pulse" / "cookie", "short");
       },
       Sent::throwaway, 0},
      {"no private folder can be made for this run",
       [](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         l.user_link(roots_file, l.home() / ".config" / "pulse" / "cookie");
       },
       Sent::nothing, 2, true},
  };
  // ASSERTs end the case they are in, and the table goes on.
  const auto check = [&](const auto& c) {
    test::UsersLinks links;  // the user's HOME, and a folder of root's alone
    const fs::path roots_file = links.roots() / "sound-secret";
    test::write_bytes(roots_file, roots_bytes);
    fs::permissions(roots_file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    test::TempFolder runtime;  // the user's XDG_RUNTIME_DIR
    links.give_to_user(runtime.path());
    fs::create_directories(runtime / "pulse");
    links.give_to_user(runtime / "pulse");
    const test::RecordingSocket server(runtime / "pulse" / "native", runtime / "heard");
    test::ScopedEnv scoped;  // all the case sets, the program's own PULSE_COOKIE included, undone after it
    scoped.set("HOME", links.home().string()).set("XDG_RUNTIME_DIR", runtime.path().string());
    scoped.set("PULSE_COOKIE", std::nullopt);
    scoped.set("PULSE_SERVER", "unix:" + (runtime / "pulse" / "native").string());
    c.set_up(links, roots_file, scoped);
    const std::string roots_before = links.roots_state();
    const std::vector<std::string> planted = roots_files_in(links.home());  // the second names

    keep_library_files_out_of_users_home(c.no_private_folder ? links.home() / "missing" : fs::path("/tmp"));
    const platform::CallStatus connected = connect_sound_library();
    EXPECT_FALSE(connected.ok) << "the recording socket answers nothing";
    const std::string heard = server.heard();

    EXPECT_EQ(heard.find(roots_bytes.substr(0, 64)), std::string::npos) << "root's file went out";
    std::error_code no_cookie;
    if (fs::exists(roots_cookie(), no_cookie)) {
      const std::string own = test::read_bytes(roots_cookie());
      EXPECT_TRUE(own.empty() || heard.find(own) == std::string::npos) << "root's own cookie went out";
    }
    const char* given = std::getenv("PULSE_COOKIE");
    if (c.sent == Sent::nothing) {
      EXPECT_EQ(heard, "") << "nothing reaches the server without a cookie of the run's own";
    } else {
      ASSERT_FALSE(heard.empty()) << "the sound library never reached the socket: " << connected.description();
      ASSERT_NE(given, nullptr);
      // The library's cookie is a file of root's alone, outside the user's HOME.
      const fs::path cookie(given);
      struct stat file {};
      struct stat folder {};
      ASSERT_EQ(::lstat(cookie.c_str(), &file), 0);
      ASSERT_EQ(::lstat(cookie.parent_path().c_str(), &folder), 0);
      EXPECT_TRUE(S_ISREG(file.st_mode) && file.st_uid == 0 && file.st_nlink == 1 && (file.st_mode & 077) == 0);
      EXPECT_TRUE(S_ISDIR(folder.st_mode) && folder.st_uid == 0 && (folder.st_mode & 07777) == 0700);
      EXPECT_FALSE(cookie.string().starts_with(links.home().string()));
      const std::string sent = test::read_bytes(cookie);
      EXPECT_EQ(sent.size(), SOUND_COOKIE_BYTES);
      EXPECT_NE(heard.find(sent), std::string::npos) << "what went out is the run's own cookie";
      EXPECT_EQ(sent == users_bytes, c.sent == Sent::users) << "the user's own cookie, or a throwaway one";
    }
    EXPECT_EQ(links.heard().size(), c.refusals_told) << ::testing::PrintToString(links.heard());
    EXPECT_EQ(roots_files_in(links.home()), planted) << "nothing of root's made in the user's HOME";
    EXPECT_EQ(links.roots_state(), roots_before);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// The real sound library, connected to the test script's sound server as root with the user's
// HOME: nothing of root's is made there, and the connection still works.
TEST_F(RootRunLibraries, TheSoundLibraryLeavesNothingOfRootsInTheUsersHome) {
  BRILVANE_NEEDS_SERVICE(std::getenv("BRILVANE_TEST_SINK") == nullptr,
                         "no PulseAudio test server (run under scripts/test_services.sh)");
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;  // the user's
  ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
  env.set("HOME", home.path().string());
  keep_library_files_out_of_users_home();
  const platform::CallStatus connected = connect_sound_library();
  EXPECT_TRUE(connected.ok) << connected.description();
  EXPECT_EQ(roots_files_in(home.path()), std::vector<std::string>{});
}

// A run that is not root keeps the sound library's environment as it is.
TEST(UserRunLibraries, TheSoundLibrarysEnvironmentIsLeftAlone) {
  test::ScopedEnv env;
  env.set("PULSE_COOKIE", "/x/cookie").set("PULSE_SERVER", "unix:/x/native");
  const std::optional<std::string> told = test::run_unprivileged([] {
    keep_library_files_out_of_users_home();
    return std::string(std::getenv("PULSE_COOKIE")) + " " + std::getenv("PULSE_SERVER");
  });
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, "/x/cookie unix:/x/native");
}

}  // namespace
}  // namespace brilvane
