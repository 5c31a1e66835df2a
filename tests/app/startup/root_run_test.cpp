// A run as root (the program started under sudo, with the user's own data folder) and the user's
// next run: whatever the run as root creates in that folder is the user's, so the user's run
// still writes its logs, its crash logs, its session record, its settings and their backups.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/factory_reset.h"
#include "app/settings/settings_manager.h"
#include "app/startup/crash_logs.h"
#include "app/startup/native_crash_log.h"
#include "app/startup/runtime_log.h"
#include "app/startup/session_files.h"
#include "app/startup/session_state.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "utils/feedback_record.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace brilvane
