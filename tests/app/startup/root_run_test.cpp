// A run as root (the program started under sudo, with the user's own data folder) and the user's
// next run: whatever the run as root creates in that folder is the user's, so the user's run
// still writes its logs, its crash logs, its session record, its settings and their backups; and
// the user's links in that folder lead the run as root only to what the user owns.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/factory_reset.h"
#include "app/settings/install_reset.h"
#include "app/settings/settings_manager.h"
#include "app/startup/crash_logs.h"
#include "app/startup/native_crash_log.h"
#include "app/startup/runtime_log.h"
#include "app/startup/session_files.h"
#include "app/startup/session_state.h"
#include "support/owner_change_hook.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/users_links.h"
#include "utils/feedback_record.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// The user's data folder for one case of a run as root: links in it judged as UsersLinks tells,
// LOCALAPPDATA naming it, and its config folder made the user's.
struct UsersDataFolder {
  UsersDataFolder() {
    env.set("LOCALAPPDATA", links.home().string());
    links.make_users_folder(user_config_dir());
  }
  test::UsersLinks links;
  test::ScopedEnv env;
};

// Writes what a windowed run writes in the user's data folder (the install reset from `bundled`
// included) and returns what could not be written, one line each (empty when all was).
std::string write_what_a_run_writes(const fs::path& bundled) {
  std::string failures;
  const auto expect = [&failures](bool written, const std::string& what) {
    if (!written) failures += what + "\n";
  };
  const auto attempt = [&expect](const std::string& what, const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception& error) {
      expect(false, what + ": " + error.what());
    }
  };
  // The install reset first: it clears the folder.
  attempt("the settings", [&bundled] {
    std::string told;
    SettingsManager store({user_config_dir(), bundled}, [&told](const std::string& line) { told += line; });
    if (told.find("stopped") != std::string::npos) throw std::runtime_error(told);
    store.save({{"language", "de-DE"}});
  });
  _start_session_marker();
  expect(_read_json(_session_state_path()).value("pid", 0) == ::getpid(), "the session record");
  std::string crash_log_failure;
  expect(!_install_native_crash_log(&crash_log_failure).empty(), "the native crash log: " + crash_log_failure);
  _close_native_crash_log();
  attempt("a crash log", [] { _write_crash_log({.type = "std::runtime_error", .message = "boom"}); });
  RuntimeLog runtime_log;
  const std::optional<std::string> told = runtime_log.start(_runtime_log_dir(), local_file_stamp(), ::getpid());
  expect(!told && runtime_log.path(), "the runtime log: " + told.value_or(""));
  const Status reset = _reset_settings_to_factory();
  expect(reset.ok && reset.code.find("backup=") != std::string::npos, "the factory reset's backup: " + reset.code);
  attempt("a feedback record", [] {
    append_feedback_record(user_config_dir() / std::string(FEEDBACK_LOG_FILE_NAME), Json{{"message", "hello"}});
  });
  return failures;
}

TEST(RunAsRoot, LeavesWhatItCreatesToTheFoldersOwnerWhoseNextRunWritesEverything) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;
  ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
  test::ScopedEnv env;
  env.set("LOCALAPPDATA", home.path().string());
  // A new installation's shipped configuration, which the first start copies in.
  test::TempFolder bundled;
  ASSERT_EQ(::chmod(bundled.path().c_str(), 0755), 0);
  test::write_bytes(bundled / "install_reset_token.txt", "build 7");
  test::write_bytes(bundled / "default_settings.json", R"({"language": "system"})");
  test::write_bytes(bundled / "presets" / "warm.json", "{}");

  EXPECT_EQ(write_what_a_run_writes(bundled.path()), "") << "as root";
  EXPECT_TRUE(fs::exists(user_config_dir() / "presets" / "warm.json"));
  std::vector<std::string> roots;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    struct stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    if (info.st_uid != user.uid || info.st_gid != user.gid) roots.push_back(entry.path().string());
  }
  EXPECT_EQ(roots, std::vector<std::string>{}) << "left to root";
  EXPECT_TRUE(fs::exists(_runtime_log_dir()) && fs::exists(_crash_log_dir()) && fs::exists(user_config_dir() / "backups"));

  const std::optional<std::string> as_user =
      test::run_unprivileged([&bundled] { return write_what_a_run_writes(bundled.path()); });
  ASSERT_TRUE(as_user);
  EXPECT_EQ(*as_user, "") << "as the folder's owner, after the run as root";
}

// The user's own links to the user's own files and folders (dotfiles kept elsewhere) keep working
// under root: every record lands at the link's end.
TEST(RunAsRoot, FollowsTheUsersLinksToTheUsersOwnFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  test::UsersLinks links;
  test::ScopedEnv env;
  env.set("LOCALAPPDATA", links.home().string());
  const fs::path dotfiles = links.home() / "dotfiles";
  links.make_users_folder(dotfiles);
  for (const char* name : {"default_settings.json", "session_state.json", "feedback_logs.jsonl"})
    links.user_link(dotfiles / name, user_config_dir() / name);
  for (const char* name : {"runtime_logs", "crash_logs", "backups"}) {
    links.make_users_folder(dotfiles / name);
    links.user_link(dotfiles / name, user_config_dir() / name);
  }
  test::TempFolder bundled;  // no new installation: nothing is reset
  EXPECT_EQ(write_what_a_run_writes(bundled.path()), "");
  for (const char* name : {"default_settings.json", "session_state.json", "feedback_logs.jsonl"})
    EXPECT_TRUE(fs::is_regular_file(dotfiles / name)) << name;
  for (const char* name : {"runtime_logs", "crash_logs", "backups"})
    EXPECT_FALSE(fs::is_empty(dotfiles / name)) << name;
  EXPECT_EQ(links.heard(), std::vector<std::string>{});
}

// The local file stamps of the next few seconds: the names a run will pick.
std::vector<std::string> coming_file_stamps() {
  std::vector<std::string> stamps;
  for (std::time_t at = std::time(nullptr), last = at + 4; at <= last; ++at) {
    std::tm parts{};
    localtime_r(&at, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &parts);
    stamps.emplace_back(text);
  }
  return stamps;
}

// Each writer of a run as root, met with the user's link to root's file or folder (or to a missing
// name in root's folder): nothing of root's changes, the writer reports its failure, and the
// refusal is told.
TEST(RunAsRoot, WritesNothingThroughTheUsersLinksToRootsFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  const auto config = [] { return user_config_dir(); };
  const auto thrown = [](const std::function<void()>& write) {
    try {
      write();
    } catch (const std::exception&) {
      return std::string();
    }
    return std::string("written");
  };
  const struct {
    const char* name;
    std::function<void(const test::UsersLinks&)> link;
    // "" when the writer wrote nothing and told so, else what it did.
    std::function<std::string(const test::UsersLinks&)> run;
  } cases[] = {
      {"a save, the settings linked to root's file",
       [&](const test::UsersLinks& l) { l.user_link(l.secret, config() / "default_settings.json"); },
       [&](const test::UsersLinks&) {
         SettingsManager store({config(), config() / "bundled"}, [](const std::string&) {});
         try {
           store.save({{"language", "de-DE"}});
         } catch (const std::exception& error) {
           const std::string said = error.what();
           return said.find("the file stays as it was") != std::string::npos ? "" : "said: " + said;
         }
         return std::string("saved");
       }},
      {"a save, the settings linked to a missing name in root's folder",
       [&](const test::UsersLinks& l) { l.user_link(l.roots() / "made.json", config() / "default_settings.json"); },
       [&](const test::UsersLinks&) {
         SettingsManager store({config(), config() / "bundled"}, [](const std::string&) {});
         return thrown([&] { store.save({{"language", "de-DE"}}); });
       }},
      {"the session record, linked to root's file",
       [&](const test::UsersLinks& l) { l.user_link(l.secret, _session_state_path()); },
       [&](const test::UsersLinks&) {
         _start_session_marker();
         return thrown([] { _mark_session_state({.clean_exit = true}); });
       }},
      {"a crash report, at its coming names links to missing names in root's folder",
       [&](const test::UsersLinks& l) {
         for (const std::string& stamp : coming_file_stamps()) {
           const std::string name = "crash_" + stamp + "_" + std::to_string(::getpid()) + ".log";
           l.user_link(l.roots() / name, _crash_log_dir() / name);
         }
       },
       [&](const test::UsersLinks&) { return thrown([] { _write_crash_log({.type = "std::runtime_error"}); }); }},
      {"the crash logs, their folder linked to root's",
       [&](const test::UsersLinks& l) { l.user_link(l.roots(), _crash_log_dir()); },
       [&](const test::UsersLinks&) {
         std::string failure;
         if (!_install_native_crash_log(&failure).empty()) {
           _close_native_crash_log();
           return std::string("armed");
         }
         return failure.empty() ? std::string("not told") : thrown([] { _write_crash_log({.type = "std::runtime_error"}); });
       }},
      {"the runtime log's start, its folder linked to root's with root's logs in it",
       [&](const test::UsersLinks& l) {
         for (int day = 10; day < 22; ++day) test::write_bytes(l.roots() / ("runtime_202501" + std::to_string(day) + "_120000_1.log"), "root's");
         l.user_link(l.roots(), _runtime_log_dir());
       },
       [&](const test::UsersLinks&) {
         RuntimeLog log;
         const std::optional<std::string> told = log.start(_runtime_log_dir(), local_file_stamp(), ::getpid());
         return told && !log.path() ? "" : std::string("started");
       }},
      {"the runtime log, its file swapped for a link to root's file during the run",
       [&](const test::UsersLinks& l) { l.make_users_folder(_runtime_log_dir()); },
       [&](const test::UsersLinks& l) {
         RuntimeLog log;
         if (log.start(_runtime_log_dir(), local_file_stamp(), ::getpid()) || !log.path()) return std::string("no log");
         fs::remove(*log.path());
         l.user_link(l.secret, *log.path());
         log.write_line("[openrgb] device name $(id)");
         return log.excerpt().find("root's") == std::string::npos ? "" : std::string("read root's file");
       }},
      {"a feedback record, the feedback log linked to root's file",
       [&](const test::UsersLinks& l) { l.user_link(l.secret, config() / std::string(FEEDBACK_LOG_FILE_NAME)); },
       [&](const test::UsersLinks&) {
         return thrown([&] {
           append_feedback_record(config() / std::string(FEEDBACK_LOG_FILE_NAME), Json{{"message", "$(id)"}});
         });
       }},
      {"a factory reset, the settings linked to root's file",
       [&](const test::UsersLinks& l) { l.user_link(l.secret, _settings_path()); },
       [&](const test::UsersLinks&) { return _reset_settings_to_factory().ok ? std::string("reset") : ""; }},
      {"a factory reset, the backups folder linked to root's",
       [&](const test::UsersLinks& l) {
         l.users_file(_settings_path(), R"({"language": "de-DE"})");
         l.user_link(l.roots(), config() / "backups");
       },
       [&](const test::UsersLinks&) {
         // The backup is refused, so the settings stay as they were unless the user says otherwise;
         // told so, they are replaced without a copy.
         const std::string before = test::read_bytes(_settings_path());
         const Status kept = _reset_settings_to_factory();
         if (kept.ok || !factory_reset_backup_failure(kept) || test::read_bytes(_settings_path()) != before)
           return "thrown away unasked: " + kept.code;
         std::string asked;
         const Status replaced = _reset_settings_to_factory([&asked](const BackupFailure& failure) {
           asked = failure.detail;
           return true;
         });
         if (!replaced.ok || asked.empty() || factory_reset_backup(replaced) ||
             _read_json(_settings_path()).value("language", "") != "system")
           return "not replaced as asked: " + replaced.code;
         return std::string();
       }},
  };
  for (const auto& c : cases) {
    UsersDataFolder folder;
    test::UsersLinks& links = folder.links;
    c.link(links);
    const std::string roots_before = links.roots_state();
    EXPECT_EQ(c.run(links), "") << c.name;
    EXPECT_EQ(links.roots_state(), roots_before) << c.name;
    EXPECT_FALSE(links.heard().empty()) << c.name;
  }
}

// The files under `folder` (links not followed) whose bytes hold `bytes`.
std::vector<std::string> files_holding(const fs::path& folder, const std::string& bytes) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !entry.is_symlink() && test::read_bytes(entry.path()).find(bytes) != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

// Each reader whose bytes go somewhere (a backup, a kept-aside copy, the settings the window
// shows and saves, a feedback record, the mark of a new installation), met as root with the user's
// link to a file of root's (one anyone may read, in root's folder nobody else may enter): nothing
// of root's reaches the user's folders, root's files stay as they were, and the refusal is told
// once.
TEST(RunAsRoot, HandsNothingOfRootsThatTheUsersLinksLeadToOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges links";
  const std::string roots_bytes = "ROOT-ONLY";
  const auto roots_file = [&](const test::UsersLinks& l, const std::string& name) {
    const fs::path file = l.roots() / name;
    test::write_bytes(file, "{\"language\": \"" + roots_bytes + "\", \"machine_id\": \"" + roots_bytes + "\"}");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return file;
  };
  const struct {
    const char* name;
    fs::path link;  // the user's link, from the user's config folder
    std::function<void(const test::UsersLinks&)> set_up;
    // "" when nothing of root's was handed on, else what was.
    std::function<std::string(const test::UsersLinks&)> run;
  } cases[] = {
      {"Restore Defaults, the settings linked to root's file", "default_settings.json",
       [&](const test::UsersLinks& l) { l.user_link(roots_file(l, "settings.json"), _settings_path()); },
       [&](const test::UsersLinks&) {
         _reset_settings_to_factory();
         return std::string();
       }},
      {"the settings read, linked to root's file", "default_settings.json",
       [&](const test::UsersLinks& l) { l.user_link(roots_file(l, "settings.json"), _settings_path()); },
       [&](const test::UsersLinks&) {
         // Read as missing: nothing of it is shown, and nothing is to be kept aside.
         std::string told;
         SettingsManager store({user_config_dir(), user_config_dir() / "bundled"},
                               [&told](const std::string& line) { told += line; });
         const std::string read = store.load().dump() + _read_json(_settings_path()).dump();
         return read.find(roots_bytes) == std::string::npos && told.empty() ? "" : "read " + read + ", told " + told;
       }},
      {"the kept-aside copy, the settings swapped for a link to root's file as the save begins",
       "default_settings.json",
       [&](const test::UsersLinks& l) {
         l.users_file(_settings_path(), R"({"gamma": NaN})");
         roots_file(l, "settings.json");
       },
       [&](const test::UsersLinks& l) {
         SettingsManager store({user_config_dir(), user_config_dir() / "bundled"}, [](const std::string&) {});
         store.load();  // read after a repair: kept aside at the save
         bool swapped = false;
         const test::OwnerChangeHook swap([&](const fs::path& changed) {
           if (swapped || !changed.filename().string().starts_with(".default_settings.json.tmp-")) return;
           swapped = true;
           fs::remove(_settings_path());
           l.user_link(l.roots() / "settings.json", _settings_path());
         });
         // The save looks at the file again before its rename: it meets the link then, and a save
         // refuses to write through it, as it refuses any such link.
         try {
           store.save({{"language", "de-DE"}});
         } catch (const fs::filesystem_error& refused) {
           if (refused.code().value() != EPERM) return std::string("failed: ") + refused.what();
         }
         return swapped ? "" : std::string("not swapped");
       }},
      {"a feedback record's excerpt of a file linked to root's", "report.txt",
       [&](const test::UsersLinks& l) { l.user_link(roots_file(l, "report.txt"), user_config_dir() / "report.txt"); },
       [&](const test::UsersLinks&) {
         append_feedback_record(user_config_dir() / std::string(FEEDBACK_LOG_FILE_NAME),
                                Json{{"report", file_text_excerpt(user_config_dir() / "report.txt")}});
         return std::string();
       }},
      {"a new installation, its token in the user's install folder linked to root's file",
       "../../build/config/install_reset_token.txt",
       [&](const test::UsersLinks& l) {
         l.users_file(l.home() / "build" / "config" / "default_settings.json", "{}");
         l.user_link(roots_file(l, "token.txt"), l.home() / "build" / "config" / "install_reset_token.txt");
       },
       [&](const test::UsersLinks& l) {
         SettingsManager store({user_config_dir(), l.home() / "build" / "config"}, [](const std::string&) {});
         return std::string();
       }},
  };
  for (const auto& c : cases) {
    UsersDataFolder folder;
    test::UsersLinks& links = folder.links;
    c.set_up(links);
    const std::string roots_before = links.roots_state();
    EXPECT_EQ(c.run(links), "") << c.name;
    EXPECT_EQ(files_holding(links.home(), roots_bytes), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(links.roots_state(), roots_before) << c.name;
    EXPECT_EQ(links.heard_about((user_config_dir() / c.link).lexically_normal()), 1u) << c.name << ": told once";
  }
}

// Second names a user may give root's files where protected_hardlinks is off (made by root here),
// planted in the user's config folder: every root-owned entry of HOME that is not one of them,
// one path each. A planted name still standing is one of root's own files, not a copy of one.
std::vector<std::string> roots_files_beyond(const fs::path& home, const fs::path& roots) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || info.st_uid != 0) continue;
    bool planted = false;
    for (const auto& own : fs::directory_iterator(roots)) {
      struct stat original {};
      planted = planted || (::lstat(own.path().c_str(), &original) == 0 && original.st_ino == info.st_ino &&
                            original.st_dev == info.st_dev);
    }
    if (!planted) found.push_back(entry.path().string());
  }
  return found;
}

// Each reader and writer of a run as root, met with second names of root's files in the user's
// folders: nothing of root's is read, copied or handed on, each refusal is told once and says a
// save replaces the file only where the run saves one there, a save puts the user's own file in the
// second name's place, and root's files stay as they were.
TEST(RunAsRoot, TakesNoSecondNameOfRootsFilesAsTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges second names";
  const std::string roots_bytes = "ROOT-ONLY";
  fs::path planted;  // the second name a case made
  const auto roots_file = [&](const test::UsersLinks& l, const std::string& name) {
    const fs::path file = l.roots() / name;
    test::write_bytes(file, "{\"language\": \"" + roots_bytes + "\", \"machine_id\": \"" + roots_bytes + "\"}");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
  };
  // A second name at `at` of root's file `name`, made first where it is not there yet.
  const auto second_name = [&](const test::UsersLinks& l, const std::string& name, const fs::path& at) {
    const fs::path file = fs::exists(l.roots() / name) ? l.roots() / name : roots_file(l, name);
    l.make_users_folder(at.parent_path());
    fs::create_hard_link(file, at);
    planted = at;
  };
  const auto bundled = [](const test::UsersLinks& l) { return l.home() / "build" / "config"; };
  const struct {
    const char* name;
    std::function<void(const test::UsersLinks&)> set_up;
    // "" when the run did as it should, else what it did.
    std::function<std::string(const test::UsersLinks&)> run;
    bool replaced;  // the second name is the user's own file afterwards
    bool saved;     // a file the run saves at that name
  } cases[] = {
      {"the settings read",
       [&](const test::UsersLinks& l) { second_name(l, "settings.json", _settings_path()); },
       [&](const test::UsersLinks&) {
         std::string told;
         SettingsManager store({user_config_dir(), user_config_dir() / "bundled"},
                               [&told](const std::string& line) { told += line; });
         const std::string read = store.load().dump() + _read_json(_settings_path()).dump();
         return read.find(roots_bytes) == std::string::npos ? "" : "read " + read;
       },
       false, true},
      {"a save of the settings",
       [&](const test::UsersLinks& l) { second_name(l, "settings.json", _settings_path()); },
       [&](const test::UsersLinks&) {
         SettingsManager store({user_config_dir(), user_config_dir() / "bundled"}, [](const std::string&) {});
         store.load();
         store.save({{"language", "de-DE"}});
         return _read_json(_settings_path()).value("language", "") == "de-DE" ? "" : std::string("not saved");
       },
       true, true},
      {"the session record",
       [&](const test::UsersLinks& l) { second_name(l, "session.json", _session_state_path()); },
       [&](const test::UsersLinks&) {
         _mark_session_state({.clean_exit = true});
         const Json state = _read_json(_session_state_path());
         return state.value("clean_exit", false) && !state.contains("language") ? "" : "recorded " + state.dump();
       },
       true, true},
      {"Restore Defaults, the user choosing to go on without a copy",
       [&](const test::UsersLinks& l) { second_name(l, "settings.json", _settings_path()); },
       [&](const test::UsersLinks&) {
         std::optional<BackupFailure> asked;
         const Status reset = _reset_settings_to_factory([&asked](const BackupFailure& failure) {
           asked = failure;
           return true;
         });
         if (!asked || asked->cause != BackupFailure::Cause::refused) return "not asked as refused: " + reset.code;
         return reset.ok && _read_json(_settings_path()).value("language", "") == "system" ? ""
                                                                                           : "not reset: " + reset.code;
       },
       true, true},
      {"a new installation, config/hard600.txt in the user's install folder a second name of root's 0600 file",
       [&](const test::UsersLinks& l) {
         l.users_file(bundled(l) / "install_reset_token.txt", "build 8");
         l.users_file(bundled(l) / "default_settings.json", "{}");
         second_name(l, "hard600.txt", bundled(l) / "hard600.txt");
       },
       [&](const test::UsersLinks& l) {
         SettingsManager store({user_config_dir(), bundled(l)}, [](const std::string&) {});
         const bool reset = fs::exists(user_config_dir() / INSTALL_RESET_MARKER_FILE);
         return reset && !fs::exists(user_config_dir() / "hard600.txt") ? "" : std::string("copied, or no reset");
       },
       false, false},
      {"a feedback record's excerpt of a second name",
       [&](const test::UsersLinks& l) { second_name(l, "report.txt", user_config_dir() / "report.txt"); },
       [&](const test::UsersLinks&) {
         append_feedback_record(user_config_dir() / std::string(FEEDBACK_LOG_FILE_NAME),
                                Json{{"report", file_text_excerpt(user_config_dir() / "report.txt")}});
         return std::string();
       },
       false, false},
      {"the runtime log's excerpt, its file swapped for a second name during the run",
       [&](const test::UsersLinks& l) {
         l.make_users_folder(_runtime_log_dir());
         roots_file(l, "log.txt");
       },
       [&](const test::UsersLinks& l) {
         RuntimeLog log;
         if (log.start(_runtime_log_dir(), local_file_stamp(), ::getpid()) || !log.path()) return std::string("no log");
         fs::remove(*log.path());
         second_name(l, "log.txt", *log.path());
         return log.excerpt().find(roots_bytes) == std::string::npos ? "" : std::string("read root's file");
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UsersDataFolder folder;
    test::UsersLinks& links = folder.links;
    c.set_up(links);
    const std::string roots_before = links.roots_state();
    EXPECT_EQ(c.run(links), "");
    EXPECT_EQ(links.roots_state(), roots_before) << "root's files changed";
    EXPECT_EQ(roots_files_beyond(links.home(), links.roots()), std::vector<std::string>{}) << "left to root";
    struct stat now {};
    ASSERT_EQ(::stat(planted.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid == links.user.uid && now.st_nlink == 1, c.replaced) << "the second name replaced";
    EXPECT_EQ(files_holding(links.home(), roots_bytes).size(), c.replaced ? 0u : 1u) << "root's bytes copied";
    const std::vector<std::string> told = links.heard_lines_about(planted);
    ASSERT_EQ(told.size(), 1u) << "told once: " << ::testing::PrintToString(links.heard());
    EXPECT_EQ(told[0].find("a save puts a new file") != std::string::npos, c.saved) << told[0];
  }
}

// A whole run as root with the settings and the session record second names of root's files:
// the run writes everything it writes, and nothing of root's is left in the user's HOME.
TEST(RunAsRoot, ARunWithSecondNamesOfRootsFilesLeavesNoFileOfRootsInTheUsersHome) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a run as root judges second names";
  UsersDataFolder folder;
  const test::UsersLinks& links = folder.links;
  for (const fs::path& name : {_settings_path(), _session_state_path()}) {
    const fs::path roots_file = links.roots() / name.filename();
    test::write_bytes(roots_file, R"({"language": "ROOT-ONLY"})");
    fs::permissions(roots_file, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(roots_file, name);
  }
  const std::string roots_before = links.roots_state();
  test::TempFolder bundled;  // no new installation: nothing is reset
  EXPECT_EQ(write_what_a_run_writes(bundled.path()), "");
  std::vector<std::string> roots;
  for (const auto& entry : fs::recursive_directory_iterator(links.home())) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == 0) roots.push_back(entry.path().string());
  }
  EXPECT_EQ(roots, std::vector<std::string>{}) << "left to root";
  EXPECT_EQ(links.roots_state(), roots_before);
  EXPECT_EQ(files_holding(links.home(), "ROOT-ONLY"), std::vector<std::string>{});
}

}  // namespace
}  // namespace brilvane
