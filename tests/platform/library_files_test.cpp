// A run as root with a user's HOME: the libraries the process loads leave nothing of root's there.
// The sound library's cookie goes to root's own home unless a cookie already stands where the
// library looks (it is then only read), and a run that is not root is left alone.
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
#include "support/required_service.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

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

class RootRunLibraries : public ::testing::Test {
 protected:
  test::TempFolder home;  // the user's
  test::ScopedEnv env;
  const test::UnprivilegedUser user = test::unprivileged_user();
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only a run as root leaves root's files";
    ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
    env.set("HOME", home.path().string()).set("XDG_CONFIG_HOME", std::nullopt).set("PULSE_COOKIE", std::nullopt);
  }
  void give_to_user(const fs::path& path) const { ASSERT_EQ(::lchown(path.c_str(), user.uid, user.gid), 0); }
};

TEST_F(RootRunLibraries, TheSoundCookieIsKeptOutOfTheUsersHomeUnlessTheUsersOwnIsThere) {
  test::TempFolder roots_config;  // a folder of root's
  const struct {
    const char* name;
    std::function<void(test::ScopedEnv&)> set_up;
    uid_t euid;
    bool moved;
  } cases[] = {
      {"the user's HOME without a cookie", [](test::ScopedEnv&) {}, 0, true},
      {"the user's own cookie in ~/.config/pulse",
       [&](test::ScopedEnv&) {
         test::write_bytes(home / ".config" / "pulse" / "cookie", std::string(256, 'c'));
         for (const char* made : {".config", ".config/pulse", ".config/pulse/cookie"}) give_to_user(home / made);
       },
       0, false},
      {"the user's own ~/.pulse-cookie",
       [&](test::ScopedEnv&) {
         test::write_bytes(home / ".pulse-cookie", std::string(256, 'c'));
         give_to_user(home / ".pulse-cookie");
       },
       0, false},
      {"a cookie named in PULSE_COOKIE", [](test::ScopedEnv& e) { e.set("PULSE_COOKIE", "/x/cookie"); }, 0, false},
      {"a config folder of root's", [&](test::ScopedEnv& e) { e.set("XDG_CONFIG_HOME", roots_config.path().string()); },
       0, false},
      {"the user's config folder elsewhere",
       [&](test::ScopedEnv& e) {
         fs::create_directories(home / "dotfiles");
         give_to_user(home / "dotfiles");
         e.set("XDG_CONFIG_HOME", (home / "dotfiles").string());
       },
       0, true},
      {"a run that is not root", [](test::ScopedEnv&) {}, 1000, false},
  };
  for (const auto& c : cases) {
    test::ScopedEnv scoped;
    c.set_up(scoped);
    const std::optional<fs::path> cookie = sound_cookie_outside_users_home(c.euid);
    EXPECT_EQ(cookie, c.moved ? std::optional<fs::path>(roots_cookie()) : std::nullopt) << c.name;
    fs::remove_all(home / ".config");
    fs::remove(home / ".pulse-cookie");
  }
}

// The real sound library, connected to the test script's sound server as root with the user's
// HOME: nothing of root's is made there, and the connection still works.
TEST_F(RootRunLibraries, TheSoundLibraryLeavesNothingOfRootsInTheUsersHome) {
  BRILVANE_NEEDS_SERVICE(std::getenv("BRILVANE_TEST_SINK") == nullptr,
                         "no PulseAudio test server (run under scripts/test_services.sh)");
  keep_library_files_out_of_users_home();
  platform::pulse::PulseAudioSystem system;
  std::shared_ptr<platform::AudioEndpointEnumerator> enumerator;
  const platform::CallStatus connected = system.create_enumerator(enumerator);
  EXPECT_TRUE(connected.ok) << connected.description();
  EXPECT_EQ(roots_files_in(home.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace brilvane
