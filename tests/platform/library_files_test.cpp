// A run as root with a user's HOME and environment (sudo -E): the sound library sends its cookie,
// a file's bytes, to whatever sound server the user chose, so what it sends is the user's own
// cookie or a throwaway one, never a file of root's nor root's own cookie; it reads only a client
// configuration of the run's own, the user's copied or an empty one, and no pipe of the user's
// holds it up; and the libraries leave nothing of root's in that HOME. A run that is not root is
// left alone.
#include "platform/library_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/pulse/pulse_audio_system.h"
#include "platform/users_environment.h"
#include "support/open_hook.h"
#include "support/pipe_watch.h"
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

// What this thread has read so far, in bytes, from files, pipes and sockets alike.
uint64_t bytes_read_on_this_thread() {
  std::ifstream io("/proc/thread-self/io");
  for (std::string line; std::getline(io, line);) {
    if (!line.starts_with("rchar: ")) continue;
    uint64_t read = 0;
    std::from_chars(line.data() + 7, line.data() + line.size(), read);
    return read;
  }
  return 0;
}

// The size of a huge file, sparse: nothing of it is stored, and a run that read it all would have
// read hundreds of times what it needs.
constexpr uintmax_t HUGE_FILE_BYTES = uintmax_t{64} << 20;

// A user's pipe at `path` in their HOME.
void users_pipe(const test::UsersLinks& links, const fs::path& path) {
  links.make_users_folder(path.parent_path());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  links.give_to_user(path);
}

// One case of a run as root under sudo -E: the user's HOME beside a folder of root's alone
// (UsersLinks), the user's XDG_RUNTIME_DIR with a sound server of the user's in it that keeps what
// it hears (away from the places the library tries by itself), and the run's environment naming
// HOME and XDG_RUNTIME_DIR and no sound library setting; all undone after the case.
struct SudoRun {
  SudoRun() {
    links.give_to_user(runtime.path());
    listening = std::make_unique<test::RecordingSocket>(server_socket(), runtime / "heard");
    env.set("HOME", links.home().string()).set("XDG_RUNTIME_DIR", runtime.path().string());
    for (const char* name : {"PULSE_COOKIE", "PULSE_CLIENTCONFIG", "PULSE_CONFIG_PATH", "PULSE_SERVER"})
      env.set(name, std::nullopt);
  }
  // The run's environment goes with the case; its folder is removed at the next run's start.
  ~SudoRun() { restore_users_environment(); }
  fs::path server_socket() const { return runtime / "sound-server"; }
  std::string server() const { return "unix:" + server_socket().string(); }
  // A file of root's in root's folder that any user may read.
  fs::path roots_file(const std::string& name, const std::string& bytes) const {
    const fs::path file = links.roots() / name;
    test::write_bytes(file, bytes);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    return file;
  }

  test::UsersLinks links;  // the user's HOME, and a folder of root's alone
  test::TempFolder runtime;
  std::unique_ptr<test::RecordingSocket> listening;
  test::ScopedEnv env;  // all a case sets, the program's own settings included
};

// What the real sound library did in a run as root set up in `run`.
struct RunOutcome {
  std::string heard;       // by the user's sound server
  platform::CallStatus connected;
  uint64_t bytes_read;     // by the run's own set-up, of anything
  bool held_up;            // on a pipe in the user's HOME
};

RunOutcome run_as_root(const SudoRun& run, const fs::path& private_parent) {
  const test::PipeWatch pipes(run.links.home());
  const uint64_t before = bytes_read_on_this_thread();
  keep_library_files_out_of_users_home(private_parent);
  const uint64_t read = bytes_read_on_this_thread() - before;
  const platform::CallStatus connected = connect_sound_library();
  return {run.listening->heard(), connected, read, pipes.held_up()};
}

// What every case of a run as root keeps to: no pipe held it up, it read no more of the user's
// than it needs to judge their files, it told `refusals` refusals, and it left root's files and
// the user's HOME as they were.
void expect_a_bounded_run_that_left_everything(const SudoRun& run, const RunOutcome& outcome, size_t refusals,
                                               const std::string& roots_before,
                                               const std::vector<std::string>& planted) {
  EXPECT_FALSE(outcome.held_up) << "held up on a pipe of the user's";
  EXPECT_EQ(run.links.heard().size(), refusals) << ::testing::PrintToString(run.links.heard());
  EXPECT_LE(outcome.bytes_read, 2 * SOUND_CLIENT_CONF_MAX_BYTES) << "read more of the user's than it judges";
  EXPECT_EQ(roots_files_in(run.links.home()), planted) << "nothing of root's made in the user's HOME";
  EXPECT_EQ(run.links.roots_state(), roots_before);
}

// The bytes of a file the run made for the sound library, which is root's alone, with one name, in
// a folder of root's alone outside the user's HOME, and no larger than the run may make it; none (a
// failure) for anything else, which is not read (a pipe would hold the test up).
std::optional<std::string> runs_own_file(const fs::path& file, const SudoRun& run) {
  struct stat info {};
  struct stat folder {};
  const bool own = ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
                   info.st_nlink == 1 && (info.st_mode & 077) == 0 &&
                   ::lstat(file.parent_path().c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
                   folder.st_uid == 0 && (folder.st_mode & 07777) == 0700 &&
                   !file.string().starts_with(run.links.home().string());
  if (!own || static_cast<size_t>(info.st_size) > SOUND_CLIENT_CONF_MAX_BYTES) {
    ADD_FAILURE() << file << " is no file of the run's own, or holds " << info.st_size << " bytes";
    return std::nullopt;
  }
  return test::read_bytes(file);
}

class RootRunLibraries : public ::testing::Test {
 protected:
  test::ScopedEnv env;
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only a run as root hands the sound library root's files";
    env.set("XDG_CONFIG_HOME", std::nullopt).set("PULSE_COOKIE", std::nullopt);
    env.set("PULSE_CLIENTCONFIG", std::nullopt).set("PULSE_CONFIG_PATH", std::nullopt);
  }
};

// As it was seen: the user's sound server a socket of the user's that keeps what it hears, and the
// real sound library connecting to it as root with the user's HOME and XDG_RUNTIME_DIR.
TEST_F(RootRunLibraries, TheSoundServerOfTheUsersChoiceHearsOnlyTheUsersOwnCookieOrAThrowawayOne) {
  const std::string roots_bytes = cookie_of("ROOT-SECRET");
  const std::string users_bytes = cookie_of("USERS-COOKIE");
  const auto cookie = [](const test::UsersLinks& l) { return l.home() / ".config" / "pulse" / "cookie"; };
  enum class Sent { users, throwaway, nothing };
  const struct {
    const char* name;
    std::function<void(const test::UsersLinks&, const fs::path& roots_file, test::ScopedEnv&)> set_up;
    Sent sent;
    size_t refusals_told;
    bool no_private_folder = false;
  } cases[] = {
      {"~/.config/pulse/cookie a link to root's file",
       [&](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         l.user_link(roots_file, cookie(l));
       },
       Sent::throwaway, 1},
      {"PULSE_COOKIE naming root's file",
       [](const test::UsersLinks&, const fs::path& roots_file, test::ScopedEnv& e) {
         e.set("PULSE_COOKIE", roots_file.string());
       },
       Sent::throwaway, 1},
      {"no cookie at all", [](const test::UsersLinks&, const fs::path&, test::ScopedEnv&) {}, Sent::throwaway, 0},
      {"~/.config/pulse/cookie a second name of root's file",
       [&](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         // Made by root, as a user may make it where protected_hardlinks is off.
         l.make_users_folder(cookie(l).parent_path());
         fs::create_hard_link(roots_file, cookie(l));
       },
       Sent::throwaway, 1},
      {"~/.pulse-cookie a second name of root's file",
       [](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         fs::create_hard_link(roots_file, l.home() / ".pulse-cookie");
       },
       Sent::throwaway, 1},
      {"the user's own ~/.config/pulse/cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) { l.users_file(cookie(l), users_bytes); },
       Sent::users, 0},
      {"the user's own ~/.pulse-cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(l.home() / ".pulse-cookie", users_bytes);
       },
       Sent::users, 0},
      {"the user's ~/.config/pulse/cookie a link to their own cookie among their dotfiles",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(l.home() / "dotfiles" / "pulse-cookie", users_bytes);
         l.user_link(l.home() / "dotfiles" / "pulse-cookie", cookie(l));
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
         l.users_file(cookie(l), users_bytes);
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
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) { l.users_file(cookie(l), "short"); },
       Sent::throwaway, 1},
      {"no private folder can be made for this run",
       [&](const test::UsersLinks& l, const fs::path& roots_file, test::ScopedEnv&) {
         l.user_link(roots_file, cookie(l));
       },
       Sent::nothing, 2, true},
      {"an empty ~/.config/pulse/cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) { l.users_file(cookie(l), ""); },
       Sent::throwaway, 1},
      {"a pipe at ~/.config/pulse/cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) { users_pipe(l, cookie(l)); },
       Sent::throwaway, 1},
      {"a folder at ~/.config/pulse/cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) { l.make_users_folder(cookie(l)); },
       Sent::throwaway, 1},
      {"a pipe at ~/.config/pulse/cookie, the user's own ~/.pulse-cookie",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         users_pipe(l, cookie(l));
         l.users_file(l.home() / ".pulse-cookie", users_bytes);
       },
       Sent::users, 1},
      {"the user's own cookie of 64 MiB, the cookie its first bytes",
       [&](const test::UsersLinks& l, const fs::path&, test::ScopedEnv&) {
         l.users_file(cookie(l), users_bytes);
         fs::resize_file(cookie(l), HUGE_FILE_BYTES);
       },
       Sent::users, 0},
  };
  // ASSERTs end the case they are in, and the table goes on.
  const auto check = [&](const auto& c) {
    SudoRun run;
    const fs::path roots_file = run.roots_file("sound-secret", roots_bytes);
    run.env.set("PULSE_SERVER", run.server());
    c.set_up(run.links, roots_file, run.env);
    const std::string roots_before = run.links.roots_state();
    const std::vector<std::string> planted = roots_files_in(run.links.home());  // the second names

    const RunOutcome outcome =
        run_as_root(run, c.no_private_folder ? run.links.home() / "missing" : fs::path("/tmp"));
    expect_a_bounded_run_that_left_everything(run, outcome, c.refusals_told, roots_before, planted);
    EXPECT_FALSE(outcome.connected.ok) << "the recording socket answers nothing";
    const std::string& heard = outcome.heard;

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
      ASSERT_FALSE(heard.empty()) << "the sound library never reached the socket: " << outcome.connected.description();
      ASSERT_NE(given, nullptr);
      const std::optional<std::string> own = runs_own_file(given, run);
      ASSERT_TRUE(own);
      const std::string& sent = *own;
      EXPECT_EQ(sent.size(), SOUND_COOKIE_BYTES);
      EXPECT_NE(heard.find(sent), std::string::npos) << "what went out is the run's own cookie";
      EXPECT_EQ(sent == users_bytes, c.sent == Sent::users) << "the user's own cookie, or a throwaway one";
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// A pipe put in place of the user's cookie between the look at it and the open: the open does not
// wait for a writer, and the pipe is refused as any other.
TEST_F(RootRunLibraries, APipeSwappedInForTheUsersCookieHoldsNothingUp) {
  SudoRun run;
  run.env.set("PULSE_SERVER", run.server());
  const fs::path cookie = run.links.home() / ".config" / "pulse" / "cookie";
  run.links.users_file(cookie, cookie_of("USERS-COOKIE"));
  bool swapped = false;
  const test::OpenHook swap([&](const fs::path& opened, int) {
    if (swapped || opened != cookie) return;
    swapped = true;
    fs::remove(cookie);
    users_pipe(run.links, cookie);
  });
  const RunOutcome outcome = run_as_root(run, "/tmp");
  EXPECT_TRUE(swapped);
  EXPECT_FALSE(outcome.held_up) << "held up on the pipe";
  const char* given = std::getenv("PULSE_COOKIE");
  ASSERT_NE(given, nullptr);
  const std::optional<std::string> sent = runs_own_file(given, run);
  EXPECT_TRUE(sent && *sent != cookie_of("USERS-COOKIE")) << "a throwaway cookie in its place";
  EXPECT_EQ(run.links.heard_about(cookie), 1u) << ::testing::PrintToString(run.links.heard());
}

// The sound library reads its client configuration at each connection, as root too: from the first
// of the user's places where anything stands, or the system's. It reads only one of the run's own:
// the user's own configuration copied, without what would lead it to other files of the user's,
// which the library then follows to the user's own server; else an empty one, the refusal told.
TEST_F(RootRunLibraries, TheSoundLibraryReadsOnlyAClientConfigurationOfTheRunsOwn) {
  const auto config = [](const test::UsersLinks& l) { return l.home() / ".config" / "pulse" / "client.conf"; };
  const auto legacy = [](const test::UsersLinks& l) { return l.home() / ".pulse" / "client.conf"; };
  const auto naming = [](const SudoRun& r) { return "default-server = " + r.server() + "\n"; };
  enum class Given { users, empty, system, none };
  const struct {
    const char* name;
    // Sets the case up, and returns what the run's own configuration then holds.
    std::function<std::string(SudoRun&)> set_up;
    Given given;
    size_t refusals_told;
    bool reaches_server;  // the user's sound server, named in the user's configuration
    bool no_private_folder = false;
  } cases[] = {
      {"no client configuration of the user's", [](SudoRun&) { return std::string(); }, Given::system, 0, false},
      {"the user's own ~/.config/pulse/client.conf naming their sound server",
       [&](SudoRun& r) {
         r.links.users_file(config(r.links), "; mine\n" + naming(r) + "default-sink = speakers\n");
         return "; mine\n" + naming(r) + "default-sink = speakers\n";
       },
       Given::users, 0, true},
      {"the user's own ~/.pulse/client.conf, read before a pipe at ~/.config/pulse/client.conf",
       [&](SudoRun& r) {
         r.links.users_file(legacy(r.links), naming(r));
         users_pipe(r.links, config(r.links));
         return naming(r);
       },
       Given::users, 0, true},
      {"a link to nothing at ~/.pulse/client.conf, the user's own ~/.config/pulse/client.conf",
       [&](SudoRun& r) {
         r.links.user_link(r.links.home() / "nowhere", legacy(r.links));
         r.links.users_file(config(r.links), naming(r));
         return naming(r);
       },
       Given::users, 0, true},
      {"PULSE_CLIENTCONFIG naming the user's own file, a pipe at ~/.config/pulse/client.conf",
       [&](SudoRun& r) {
         r.links.users_file(r.links.home() / "sound" / "mine.conf", naming(r));
         users_pipe(r.links, config(r.links));
         r.env.set("PULSE_CLIENTCONFIG", (r.links.home() / "sound" / "mine.conf").string());
         return naming(r);
       },
       Given::users, 0, true},
      {"PULSE_CONFIG_PATH naming the user's own folder",
       [&](SudoRun& r) {
         r.links.users_file(r.links.home() / "sound" / "client.conf", naming(r));
         r.env.set("PULSE_CONFIG_PATH", (r.links.home() / "sound").string());
         return naming(r);
       },
       Given::users, 0, true},
      {"the user's own client.conf with .include lines naming their pipe and root's file",
       [&](SudoRun& r) {
         users_pipe(r.links, r.links.home() / "held");
         const fs::path roots = r.roots_file("included.conf", naming(r));
         r.links.users_file(config(r.links), ".include " + (r.links.home() / "held").string() + "\n" + naming(r) +
                                                 "  .include " + roots.string() + "\n");
         return naming(r);
       },
       Given::users, 1, true},
      {"the user's own client.conf whose cookie-file names root's file",
       [&](SudoRun& r) {
         const fs::path roots = r.roots_file("sound-secret", cookie_of("ROOT-SECRET"));
         r.links.users_file(config(r.links), naming(r) + "cookie-file = " + roots.string() + "\n");
         return naming(r) + "cookie-file = " + roots.string() + "\n";
       },
       Given::users, 0, true},
      {"a pipe at ~/.config/pulse/client.conf",
       [&](SudoRun& r) {
         users_pipe(r.links, config(r.links));
         return std::string();
       },
       Given::empty, 1, false},
      {"a folder at ~/.config/pulse/client.conf",
       [&](SudoRun& r) {
         r.links.make_users_folder(config(r.links));
         return std::string();
       },
       Given::empty, 1, false},
      {"~/.config/pulse/client.conf a link to root's file naming the server",
       [&](SudoRun& r) {
         r.links.user_link(r.roots_file("client.conf", naming(r)), config(r.links));
         return std::string();
       },
       Given::empty, 1, false},
      {"~/.config/pulse/client.conf a link to /etc/shadow",
       [&](SudoRun& r) {
         r.links.user_link("/etc/shadow", config(r.links));
         return std::string();
       },
       Given::empty, 1, false},
      {"~/.pulse/client.conf a second name of root's file naming the server",
       [&](SudoRun& r) {
         r.links.make_users_folder(legacy(r.links).parent_path());
         fs::create_hard_link(r.roots_file("client.conf", naming(r)), legacy(r.links));
         r.links.users_file(config(r.links), naming(r));
         return std::string();
       },
       Given::empty, 1, false},
      {"PULSE_CLIENTCONFIG naming root's file naming the server",
       [&](SudoRun& r) {
         r.env.set("PULSE_CLIENTCONFIG", r.roots_file("client.conf", naming(r)).string());
         return std::string();
       },
       Given::empty, 1, false},
      {"PULSE_CLIENTCONFIG naming a pipe of the user's",
       [&](SudoRun& r) {
         users_pipe(r.links, r.links.home() / "held");
         r.env.set("PULSE_CLIENTCONFIG", (r.links.home() / "held").string());
         return std::string();
       },
       Given::empty, 1, false},
      {"PULSE_CLIENTCONFIG naming nothing",
       [&](SudoRun& r) {
         r.links.users_file(config(r.links), naming(r));
         r.env.set("PULSE_CLIENTCONFIG", (r.links.home() / "missing.conf").string());
         return std::string();
       },
       Given::empty, 0, false},
      {"the user's own client.conf of 64 MiB naming the server in its first line",
       [&](SudoRun& r) {
         r.links.users_file(config(r.links), naming(r));
         fs::resize_file(config(r.links), HUGE_FILE_BYTES);
         return std::string();
       },
       Given::empty, 1, false},
      {"no private folder can be made for this run, a pipe at ~/.config/pulse/client.conf",
       [&](SudoRun& r) {
         users_pipe(r.links, config(r.links));
         return std::string();
       },
       Given::none, 2, false, true},
  };
  const auto check = [&](const auto& c) {
    SudoRun run;
    const std::string holds = c.set_up(run);
    const std::string roots_before = run.links.roots_state();
    const std::vector<std::string> planted = roots_files_in(run.links.home());

    const RunOutcome outcome =
        run_as_root(run, c.no_private_folder ? run.links.home() / "missing" : fs::path("/tmp"));
    expect_a_bounded_run_that_left_everything(run, outcome, c.refusals_told, roots_before, planted);
    EXPECT_EQ(!outcome.heard.empty(), c.reaches_server) << outcome.connected.description();
    const char* given = std::getenv("PULSE_CLIENTCONFIG");
    ASSERT_NE(given, nullptr);
    if (c.given == Given::system) {
      EXPECT_STREQ(given, SYSTEM_SOUND_CLIENT_CONF);
    } else if (c.given == Given::none) {
      EXPECT_STREQ(given, "/dev/null");
    } else {
      const char* cookie = std::getenv("PULSE_COOKIE");
      ASSERT_NE(cookie, nullptr);
      EXPECT_EQ(fs::path(given).parent_path(), fs::path(cookie).parent_path()) << "in the run's one folder";
      EXPECT_EQ(runs_own_file(given, run), holds);
    }
    EXPECT_EQ(outcome.heard.find("ROOT-SECRET"), std::string::npos) << "root's file went out";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// The X libraries send the authority file's bytes to the X server DISPLAY names, which under
// sudo -E the user chooses: they read only a copy of the user's own, made for the run, and else
// none (a server that wants one then refuses the run); root's own file only where HOME is root's.
TEST_F(RootRunLibraries, TheXLibrariesReadOnlyACopyOfTheUsersOwnAuthorityFile) {
  const std::string users_bytes = cookie_of("USERS-X-AUTHORITY");
  const auto authority = [](const test::UsersLinks& l) { return l.home() / ".Xauthority"; };
  enum class Given { copy, none, roots };
  const struct {
    const char* name;
    std::function<void(SudoRun&, const fs::path& roots_file)> set_up;
    Given given;
    size_t refusals_told;
  } cases[] = {
      {"the user's own ~/.Xauthority",
       [&](SudoRun& r, const fs::path&) { r.links.users_file(authority(r.links), users_bytes); }, Given::copy, 0},
      {"XAUTHORITY naming the user's own file, a link to root's file at ~/.Xauthority",
       [&](SudoRun& r, const fs::path& roots_file) {
         r.links.users_file(r.links.home() / "session" / "authority", users_bytes);
         r.links.user_link(roots_file, authority(r.links));
         r.env.set("XAUTHORITY", (r.links.home() / "session" / "authority").string());
       },
       Given::copy, 0},
      {"no authority file", [](SudoRun&, const fs::path&) {}, Given::none, 0},
      {"~/.Xauthority a link to root's file",
       [](SudoRun& r, const fs::path& roots_file) { r.links.user_link(roots_file, r.links.home() / ".Xauthority"); },
       Given::none, 1},
      {"XAUTHORITY naming root's file",
       [](SudoRun& r, const fs::path& roots_file) { r.env.set("XAUTHORITY", roots_file.string()); }, Given::none, 1},
      {"~/.Xauthority a second name of root's file",
       [](SudoRun& r, const fs::path& roots_file) { fs::create_hard_link(roots_file, r.links.home() / ".Xauthority"); },
       Given::none, 1},
      {"a pipe at ~/.Xauthority", [&](SudoRun& r, const fs::path&) { users_pipe(r.links, authority(r.links)); },
       Given::none, 1},
      {"the user's own ~/.Xauthority of 64 MiB",
       [&](SudoRun& r, const fs::path&) {
         r.links.users_file(authority(r.links), users_bytes);
         fs::resize_file(authority(r.links), HUGE_FILE_BYTES);
       },
       Given::none, 1},
      {"HOME root's, XAUTHORITY naming root's file",
       [](SudoRun& r, const fs::path& roots_file) {
         r.env.set("HOME", r.links.roots().string()).set("XAUTHORITY", roots_file.string());
       },
       Given::roots, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SudoRun run;
    run.env.set("XAUTHORITY", std::nullopt);
    const fs::path roots_file = run.roots_file("x-authority", cookie_of("ROOT-SECRET"));
    c.set_up(run, roots_file);
    const std::string roots_before = run.links.roots_state();
    const std::vector<std::string> planted = roots_files_in(run.links.home());

    const RunOutcome outcome = run_as_root(run, "/tmp");
    expect_a_bounded_run_that_left_everything(run, outcome, c.refusals_told, roots_before, planted);
    const char* given = std::getenv("XAUTHORITY");
    if (c.given == Given::copy) {
      ASSERT_NE(given, nullptr);
      EXPECT_EQ(fs::path(given).parent_path(), fs::path(std::getenv("PULSE_COOKIE")).parent_path())
          << "in the run's one folder";
      EXPECT_EQ(runs_own_file(given, run), users_bytes);
    } else if (c.given == Given::roots) {
      EXPECT_EQ(given != nullptr ? std::string(given) : "", roots_file.string());
    } else {
      EXPECT_EQ(given, nullptr) << given;
    }
  }
}

// The run's files for the sound library stay while the run lasts, whatever its children do: one
// forked from it that ends as a process does, its exit handlers run, leaves them to the run.
TEST_F(RootRunLibraries, AChildOfTheRunLeavesTheRunsSoundFilesInPlace) {
  SudoRun run;
  run.links.users_file(run.links.home() / ".config" / "pulse" / "client.conf", "default-sink = speakers\n");
  keep_library_files_out_of_users_home();
  const char* cookie = std::getenv("PULSE_COOKIE");
  const char* client_conf = std::getenv("PULSE_CLIENTCONFIG");
  ASSERT_TRUE(cookie != nullptr && client_conf != nullptr);
  const std::vector<fs::path> made = {cookie, client_conf};
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const fs::path& file : made) EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

// The real sound library, connected to the test script's sound server as root with the user's
// HOME: nothing of root's is made there, and the connection still works, to the server the
// environment names or, where none does, to the one the user's client configuration names.
TEST_F(RootRunLibraries, TheSoundLibraryLeavesNothingOfRootsInTheUsersHome) {
  BRILVANE_NEEDS_SERVICE(std::getenv("BRILVANE_TEST_SINK") == nullptr || std::getenv("PULSE_SERVER") == nullptr,
                         "no PulseAudio test server (run under scripts/test_services.sh)");
  const std::string server = std::getenv("PULSE_SERVER");
  for (const bool named_by_client_conf : {false, true}) {
    SCOPED_TRACE(named_by_client_conf ? "the server named in the user's client.conf" : "the server of PULSE_SERVER");
    test::UsersLinks links;  // the user's HOME
    test::TempFolder runtime;  // the user's XDG_RUNTIME_DIR, where the library as root looks for no server
    links.give_to_user(runtime.path());
    test::ScopedEnv scoped;  // the run's own settings undone after each
    scoped.set("HOME", links.home().string()).set("XDG_RUNTIME_DIR", runtime.path().string());
    scoped.set("PULSE_COOKIE", std::nullopt).set("PULSE_CLIENTCONFIG", std::nullopt);
    if (named_by_client_conf) {
      links.users_file(links.home() / ".config" / "pulse" / "client.conf", "default-server = " + server + "\n");
      scoped.set("PULSE_SERVER", std::nullopt);
    }
    const std::vector<std::string> planted = roots_files_in(links.home());
    keep_library_files_out_of_users_home();
    const platform::CallStatus connected = connect_sound_library();
    EXPECT_TRUE(connected.ok) << connected.description();
    EXPECT_EQ(roots_files_in(links.home()), planted);
    EXPECT_EQ(roots_files_in(runtime.path()), std::vector<std::string>{});
    EXPECT_EQ(links.heard(), std::vector<std::string>{});
    restore_users_environment();
  }
}

// A run that is not root keeps the sound library's environment as it is.
TEST(UserRunLibraries, TheSoundLibrarysEnvironmentIsLeftAlone) {
  test::ScopedEnv env;
  env.set("PULSE_COOKIE", "/x/cookie").set("PULSE_SERVER", "unix:/x/native");
  env.set("PULSE_CLIENTCONFIG", "/x/client.conf");
  const std::optional<std::string> told = test::run_unprivileged([] {
    keep_library_files_out_of_users_home();
    return std::string(std::getenv("PULSE_COOKIE")) + " " + std::getenv("PULSE_SERVER") + " " +
           std::getenv("PULSE_CLIENTCONFIG");
  });
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, "/x/cookie unix:/x/native /x/client.conf");
}

}  // namespace
}  // namespace brilvane
