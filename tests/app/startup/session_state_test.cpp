/*
 * Checks what a run leaves on disk: the JSON session record, the crash reports and the native
 * crash log. The fixture points LOCALAPPDATA at a temporary folder, so the paths under test
 * resolve inside it and one test cannot see another's files. Tests that must end the process do so
 * in a forked child, and the parent then reads the record and logs the child left. The others call
 * the startup functions in the test process itself and close any native log they armed before they
 * finish.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "app/settings/settings_manager.h"
#include "app/startup/crash_logs.h"
#include "app/startup/native_crash_log.h"
#include "app/startup/session_files.h"
#include "app/startup/session_state.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

using test::read_bytes;
using test::write_bytes;

// Keeps the throw expression out of the noexcept lambda that calls it, where compilers can warn
// that it ends in std::terminate.
[[noreturn]] void fail_with(const char* message) { throw std::runtime_error(message); }

class SessionStateTest : public ::testing::Test {
 protected:
  test::TempFolder home;
  // Declared after home, so it is destroyed first, while the folder that LOCALAPPDATA names still
  // exists.
  test::ScopedEnv env;
  void SetUp() override { env.set("LOCALAPPDATA", home.path().string()); }

  Json state() { return _read_json(_session_state_path()); }

  // The prefix "crash_" also matches "crash_native_" names, so native logs are left out unless
  // that longer prefix is asked for. Anything else starting with crash_ counts, even
  // crash_notes.txt. Entries come in no set order, so callers take front() only after asserting
  // that there is exactly one.
  std::vector<std::filesystem::path> logs(const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(_crash_log_dir())) return found;
    for (const auto& entry : std::filesystem::directory_iterator(_crash_log_dir())) {
      const auto name = entry.path().filename().string();
      const bool native = name.starts_with("crash_native_");
      if (name.starts_with(prefix) && (prefix == "crash_native_" || !native)) found.push_back(entry.path());
    }
    return found;
  }

  // Runs `body` in a forked child with the run's crash machinery armed; returns its wait status.
  template <typename Body>
  int run_crashing_child(Body body) {
    // The child works on a copy of this process, so a gtest failure noted there would never reach
    // the parent. Bodies therefore only crash, and the checks run in the parent on the wait status
    // and the files.
    const pid_t child = ::fork();
    if (child == 0) {
      _start_session_marker();
      _install_native_crash_log();
      _install_crash_hooks();
      // A body that returns goes on to _exit, which skips exit handlers and the rest of the test
      // program. The parent then sees a normal exit and its WIFSIGNALED check fails.
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }
};

TEST_F(SessionStateTest, FreshMarkerCreatesFoldersAndRecordInOrder) {
  _start_session_marker();
  EXPECT_TRUE(std::filesystem::is_directory(_crash_log_dir()));
  EXPECT_TRUE(std::filesystem::is_directory(_runtime_log_dir()));
  const Json record = state();
  std::vector<std::string> keys;
  for (const auto& item : record.items()) keys.push_back(item.key());
  // The expected order is not alphabetical, so this also relies on Json keeping fields in the
  // order they were written.
  EXPECT_EQ(keys, (std::vector<std::string>{"pid", "started_at", "updated_at", "clean_exit", "crashed",
                                            "crash_file", "native_crash_file", "error"}));
  EXPECT_EQ(record["pid"], ::getpid());
  EXPECT_EQ(record["clean_exit"], false);
  const std::string text = read_bytes(_session_state_path());
  EXPECT_EQ(text.back(), '}');  // no final line break
}

TEST_F(SessionStateTest, MarkKeepsUnknownFieldsAndOnlySetsGivenCrashFields) {
  // The text starts with a UTF-8 byte order mark. A reader that refused it would give an empty
  // record, and "extra" would be lost in the rewrite.
  write_bytes(_session_state_path(), "\xEF\xBB\xBF{\"extra\": 1, \"crashed\": true, \"error\": \"old\"}");
  _mark_session_state({.clean_exit = true});
  Json record = state();
  EXPECT_EQ(record["extra"], 1);
  EXPECT_EQ(record["crashed"], true);
  EXPECT_EQ(record["error"], "old");
  EXPECT_EQ(record["clean_exit"], true);

  // Valid JSON that is not an object counts as an empty record, so marking starts afresh with only
  // its own fields and those given; crash_file and native_crash_file are not added.
  write_bytes(_session_state_path(), "[1, 2]");
  _mark_session_state({.clean_exit = false, .crashed = true, .error = "boom"});
  record = state();
  EXPECT_EQ(record.size(), 5u);  // pid, updated_at, clean_exit, crashed, error
  EXPECT_EQ(record["error"], "boom");
}

TEST_F(SessionStateTest, ReadJsonGivesEmptyRecordForBadFiles) {
  // Well-formed JSON, so only its nesting of 20000 arrays can be the reason for refusing it.
  const std::string too_deep = "{\"a\": " + std::string(20000, '[') + std::string(20000, ']') + "}";
  // The splash's reading of a settings file of one huge text: refused unread, not parsed.
  const std::string too_large = R"({"language": "de-DE", "blob": ")" + std::string(SETTINGS_MAX_BYTES, 'x') + "\"}";
  // "[1]" and "\"text\"" parse but are not objects, and \xFF\xFE is not valid UTF-8.
  for (const std::string& bytes : {std::string("not json"), std::string("[1]"), std::string("\"text\""),
                                  std::string("\xFF\xFE{}"), too_deep, too_large}) {
    write_bytes(home / "f.json", bytes);
    // Cut to 40 bytes because too_deep alone would print about 40000 characters on a failure.
    EXPECT_TRUE(_read_json(home / "f.json").empty()) << bytes.substr(0, 40);
  }
  EXPECT_TRUE(_read_json(home / "missing.json").empty());
}

TEST_F(SessionStateTest, UncaughtErrorLeavesCrashLogNativeDumpAndCrashedState) {
  // noexcept: the error escapes to std::terminate instead of the test framework's own handler.
  const int status = run_crashing_child([]() noexcept { fail_with("boom in the start"); });
  ASSERT_TRUE(WIFSIGNALED(status));
  // The hooks record the error but do not swallow it: the process still dies by the abort signal,
  // as its parent would expect.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);

  const auto crash_logs = logs("crash_");
  ASSERT_EQ(crash_logs.size(), 1u);
  const std::string report = read_bytes(crash_logs.front());
  EXPECT_NE(report.find("Traceback (most recent call last):"), std::string::npos);
  EXPECT_NE(report.find("std::runtime_error: boom in the start"), std::string::npos);

  const Json record = state();
  EXPECT_EQ(record["clean_exit"], false);
  EXPECT_EQ(record["crashed"], true);
  EXPECT_EQ(record["error"], "boom in the start");
  EXPECT_EQ(record["crash_file"], crash_logs.front().string());

  const auto native = logs("crash_native_");
  ASSERT_EQ(native.size(), 1u);
  EXPECT_EQ(record["native_crash_file"], native.front().string());
  const std::string dump = read_bytes(native.front());
  EXPECT_NE(dump.find("] native crash log armed\n"), std::string::npos);
  EXPECT_NE(dump.find("Fatal signal 6: Aborted"), std::string::npos);
  // That line is written by _close_native_crash_log, which a crashed run never reaches.
  EXPECT_EQ(dump.find("clean shutdown"), std::string::npos);
}

TEST_F(SessionStateTest, SegmentationFaultLeavesNativeDumpAndUncleanState) {
  const int status = run_crashing_child([] {
    // An unmapped address rather than null: the sanitizers' null check would end the run first.
    volatile std::uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto native = logs("crash_native_");
  ASSERT_EQ(native.size(), 1u);
  EXPECT_NE(read_bytes(native.front()).find("Segmentation fault"), std::string::npos);
  EXPECT_EQ(state()["clean_exit"], false);
  // No C++ exception is involved, so the hooks write no report; the native dump is the only log of
  // this crash.
  EXPECT_TRUE(logs("crash_").empty());
}

TEST_F(SessionStateTest, CleanQuitClosesNativeLogOnce) {
  _start_session_marker();
  const std::string path = _install_native_crash_log();
  ASSERT_FALSE(path.empty());
  // The armed path has its symbolic links resolved, while the returned path and the one in the
  // record keep the spelling they were built with. Comparing without canonical would fail where
  // the temporary folder lies behind a link.
  EXPECT_EQ(armed_native_crash_log_path(), std::filesystem::canonical(path).string());
  _mark_session_state({.clean_exit = true});
  _close_native_crash_log();
  // A repeated close must be harmless: the path stays empty and the shutdown line is still the
  // last one.
  _close_native_crash_log();
  EXPECT_EQ(armed_native_crash_log_path(), "");
  const std::string text = read_bytes(path);
  EXPECT_NE(text.find("] native crash log armed\n["), std::string::npos);
  EXPECT_TRUE(text.ends_with("] clean shutdown\n"));
  EXPECT_EQ(state()["native_crash_file"], path);
}

// A crash log folder that cannot be written in (a file in its place, or one left to root by a run
// under sudo) is told in one line for the start to show; an armed log tells nothing.
TEST_F(SessionStateTest, ACrashLogFolderThatCannotBeWrittenInIsTold) {
  write_bytes(_crash_log_dir(), "a file where the folder should be");
  std::string failure;
  EXPECT_EQ(_install_native_crash_log(&failure), "");
  EXPECT_EQ(failure, "[crash log] cannot write in " + _crash_log_dir().string() +
                         " (Not a directory): this run keeps no crash log");
  // With the blocking file gone, the next call can make the folder itself.
  std::filesystem::remove(_crash_log_dir());
  failure.clear();
  EXPECT_NE(_install_native_crash_log(&failure), "");
  _close_native_crash_log();
  EXPECT_EQ(failure, "");

  // The folder, made by that run as root (0755), as the user's next run meets it.
  if (::geteuid() != 0) return;
  // Lets the other user pass through the temporary folder, so that the refusal comes from the
  // crash log folder inside it.
  ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
  const std::optional<std::string> told = test::run_unprivileged([] {
    std::string failure;
    // Should arming succeed here, the text stays empty and the comparison below fails.
    if (!_install_native_crash_log(&failure).empty()) _close_native_crash_log();
    return failure;
  });
  EXPECT_EQ(told, "[crash log] cannot write in " + _crash_log_dir().string() +
                      " (Permission denied): this run keeps no crash log");
}

// Every start arms a native crash log: only the newest few of each kind stay, whatever the
// number of runs, and files of other kinds are left alone.
TEST_F(SessionStateTest, ArmingKeepsOnlyTheNewestCrashLogs) {
  _start_session_marker();
  // Thirty runs of each kind, with "days" 10 to 39. Some are no real dates, but the names still
  // sort by age as text.
  for (int run = 10; run < 40; ++run) {
    write_bytes(_crash_log_dir() / ("crash_native_202505" + std::to_string(run) + "_120000_1.log"), "x");
    write_bytes(_crash_log_dir() / ("crash_202505" + std::to_string(run) + "_120000_1.log"), "x");
  }
  // Shares the crash_ prefix with the reports, yet must survive the pruning.
  write_bytes(_crash_log_dir() / "crash_notes.txt", "mine");
  const std::string path = _install_native_crash_log();
  ASSERT_FALSE(path.empty());
  _close_native_crash_log();

  const auto native = logs("crash_native_");
  ASSERT_EQ(native.size(), CRASH_LOGS_KEPT);
  EXPECT_TRUE(std::find(native.begin(), native.end(), std::filesystem::path(path)) != native.end());
  EXPECT_TRUE(std::filesystem::exists(_crash_log_dir() / "crash_native_20250539_120000_1.log"));
  // The newly armed log takes one of the places. With ten kept, that leaves runs 31 to 39 beside
  // it, so run 30 goes. No report is added, so reports 30 to 39 all stay and 29 is the newest one
  // removed.
  EXPECT_FALSE(std::filesystem::exists(_crash_log_dir() / "crash_native_20250530_120000_1.log"));
  EXPECT_EQ(logs("crash_").size(), CRASH_LOGS_KEPT + 1);  // the reports and the user's notes
  EXPECT_TRUE(std::filesystem::exists(_crash_log_dir() / "crash_20250530_120000_1.log"));
  EXPECT_FALSE(std::filesystem::exists(_crash_log_dir() / "crash_20250529_120000_1.log"));
}

TEST_F(SessionStateTest, ThreadErrorIsRecordedAndTheProcessGoesOn) {
  _start_session_marker();
  // An exception leaving a std::thread would end the process through std::terminate. No crash
  // hooks are installed here, so run_thread_body itself must catch the error and write the report
  // and the record.
  std::thread worker([] { run_thread_body("output-loop", [] { throw std::logic_error("bad frame"); }); });
  worker.join();
  const Json record = state();
  EXPECT_EQ(record["crashed"], true);
  EXPECT_EQ(record["error"], "bad frame");
  EXPECT_NE(read_bytes(record["crash_file"].get<std::string>()).find("thread \"output-loop\""), std::string::npos);
}

TEST_F(SessionStateTest, CrashLogsOfTheSameSecondKeepBothReports) {
  const CrashReport first{.type = "std::runtime_error", .message = "first"};
  const CrashReport second{.type = "std::runtime_error", .message = "second"};
  // Written back to back, so both normally fall in the same second, and the second must not
  // overwrite the first. No marker has run, so the crash log folder has to be made by the call as
  // well.
  const auto a = _write_crash_log(first);
  const auto b = _write_crash_log(second);
  EXPECT_NE(a, b);
  EXPECT_NE(read_bytes(a).find("first"), std::string::npos);
  EXPECT_NE(read_bytes(b).find("second"), std::string::npos);
}

TEST_F(SessionStateTest, NestedErrorReportsItsCauseFirst) {
  std::string text;
  try {
    try {
      throw std::runtime_error("inner cause");
    } catch (...) {
      // Throws an unnamed type derived from both std::logic_error and std::nested_exception, which
      // carries the inner error along. That is why the outer error is looked up below by its
      // message alone.
      std::throw_with_nested(std::logic_error("outer failure"));
    }
  } catch (...) {
    // Has to run inside the handler, while the exception is still the current one.
    text = crash_report_text(report_current_exception());
  }
  const auto inner = text.find("std::runtime_error: inner cause");
  const auto outer = text.find("outer failure");
  ASSERT_NE(inner, std::string::npos);
  ASSERT_NE(outer, std::string::npos);
  EXPECT_LT(inner, outer);
  EXPECT_NE(text.find("During handling of the above exception"), std::string::npos);
}

}  // namespace
}  // namespace brilvane
