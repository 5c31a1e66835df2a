// The runtime log file: its name, mode and first line, how debug lines are stored, the two
// readers, a log that is off, and readers running while the GUI thread writes.
#include "app/startup/runtime_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/startup/runtime_log_stats.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane {
namespace {

RuntimeLog fixed_clock_log() {
  return RuntimeLog([] { return std::string("2025-05-01T13:45:10"); });
}

TEST(RuntimeLog, StartsOneFilePerRunWithTheBootLine) {
  test::TempFolder folder;
  RuntimeLog log = fixed_clock_log();
  log.start(folder / "config" / "runtime_logs", "20250501_134510", 4321);
  ASSERT_TRUE(log.path());
  EXPECT_EQ(*log.path(), folder / "config" / "runtime_logs" / "runtime_20250501_134510_4321.log");
  EXPECT_EQ(test::read_bytes(*log.path()), "[2025-05-01T13:45:10] boot\n");
  struct stat info{};
  ASSERT_EQ(::stat(log.path()->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(RuntimeLog, LinesAreStampedCleanedAndSkippedWhenBlank) {
  test::TempFolder folder;
  RuntimeLog log = fixed_clock_log();
  log.start(folder.path(), "s", 1);
  log.write_line("[boot] runtime log: /x");
  log.write_line("\r\n\r\n");
  log.write_line("first\r\nsecond\n\n");
  EXPECT_EQ(test::read_bytes(*log.path()),
            "[2025-05-01T13:45:10] boot\n[2025-05-01T13:45:10] [boot] runtime log: /x\n"
            "[2025-05-01T13:45:10] first\nsecond\n");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[2025-05-01T13:45:10] boot",
                                                   "[2025-05-01T13:45:10] [boot] runtime log: /x",
                                                   "[2025-05-01T13:45:10] first", "second"}));
}

TEST(RuntimeLog, ReadersReturnTheLastLinesAndCharacters) {
  test::TempFolder folder;
  RuntimeLog log = fixed_clock_log();
  log.start(folder.path(), "s", 1);
  const auto file = *log.path();
  test::write_bytes(file, "one\r\n  \n two \rthree\x0b" "four\xe2\x80\xa8" "five\xFF\n");
  EXPECT_EQ(log.lines(3), (std::vector<std::string>{"three", "four", "five"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));

  test::write_bytes(file, "abcdefghij\r\nklmnopqrstuvw");  // 24 characters once CR LF is one
  EXPECT_EQ(log.excerpt(10), "nopqrstuvw");
  EXPECT_EQ(log.excerpt(100), "abcdefghij\nklmnopqrstuvw");
  test::write_bytes(file, "汉字ab");
  EXPECT_EQ(log.excerpt(3), "字ab");
}

TEST(RuntimeLog, ADeletedFileComesBackWithTheNextLine) {
  test::TempFolder folder;
  RuntimeLog log = fixed_clock_log();
  log.start(folder.path(), "s", 1);
  std::filesystem::remove(*log.path());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(log.excerpt(), "");
  log.write_line("again");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[2025-05-01T13:45:10] again"});
}

// However long a run, its log stays under twice the bound: past it the file moves aside once
// (replacing the part moved before) and the readers still see the newest lines across both.
TEST(RuntimeLog, ALongRunRotatesAtItsBoundAndReadsAcrossTheRotation) {
  test::TempFolder folder;
  RuntimeLog log([] { return std::string("2025-05-01T13:45:10"); }, 4096);
  log.start(folder.path(), "20250501_134510", 7);
  for (int i = 0; i < 1000; ++i) log.write_line("line " + std::to_string(i) + std::string(40, '.'));
  const std::filesystem::path rotated = log.path()->string() + ".1";
  ASSERT_TRUE(std::filesystem::exists(rotated));
  EXPECT_LE(std::filesystem::file_size(*log.path()), 4096u);
  EXPECT_LE(std::filesystem::file_size(rotated), 4096u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 2);

  const std::vector<std::string> lines = log.lines(50);  // more than the current file holds
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.back(), "[2025-05-01T13:45:10] line 999" + std::string(40, '.'));
  EXPECT_EQ(lines.front(), "[2025-05-01T13:45:10] line 950" + std::string(40, '.'));
  EXPECT_TRUE(log.excerpt(3000).ends_with("line 999" + std::string(40, '.') + "\n"));
  EXPECT_EQ(log.excerpt(3000).size(), 3000u);
}

// Each start keeps the logs of the last few runs only; other files in the folder stay.
TEST(RuntimeLog, StartKeepsTheLogsOfTheLastRunsOnly) {
  test::TempFolder folder;
  for (int run = 0; run < 30; ++run) {
    const std::string name = "runtime_202505" + std::to_string(10 + run) + "_120000_" + std::to_string(100 + run) + ".log";
    test::write_bytes(folder / name, "x");
    if (run % 2 == 0) test::write_bytes(folder / (name + ".1"), "x");
  }
  test::write_bytes(folder / "notes.txt", "mine");
  RuntimeLog log = fixed_clock_log();
  log.start(folder.path(), "20250601_120000", 9);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // The nine newest earlier runs (with their moved-aside parts), this run, and the user's file.
  const std::vector<std::string> expected = {
      "notes.txt",
      "runtime_20250531_120000_121.log",
      "runtime_20250532_120000_122.log", "runtime_20250532_120000_122.log.1",
      "runtime_20250533_120000_123.log",
      "runtime_20250534_120000_124.log", "runtime_20250534_120000_124.log.1",
      "runtime_20250535_120000_125.log",
      "runtime_20250536_120000_126.log", "runtime_20250536_120000_126.log.1",
      "runtime_20250537_120000_127.log",
      "runtime_20250538_120000_128.log", "runtime_20250538_120000_128.log.1",
      "runtime_20250539_120000_129.log",
      "runtime_20250601_120000_9.log"};
  EXPECT_EQ(names, expected);
}

TEST(RuntimeLog, AnOffLogWritesAndReadsNothing) {
  RuntimeLog never_started;
  never_started.write_line("lost");
  EXPECT_FALSE(never_started.path());
  EXPECT_TRUE(never_started.lines().empty());
  EXPECT_EQ(never_started.excerpt(), "");

  test::TempFolder folder;
  test::write_bytes(folder / "blocked", "a file where the folder should be");
  RuntimeLog failed = fixed_clock_log();
  failed.start(folder / "blocked" / "runtime_logs", "s", 1);
  EXPECT_FALSE(failed.path());
}

// A folder the log cannot be written in (one left to root by a run under sudo, or a file in its
// place) is told in one line for the caller to show, rather than the log going off unnoticed; a
// start that works tells nothing.
TEST(RuntimeLog, AFolderItCannotWriteInIsTold) {
  test::TempFolder folder;
  EXPECT_EQ(fixed_clock_log().start(folder / "runtime_logs", "s", 1), std::nullopt);
  test::write_bytes(folder / "blocked", "a file where the folder should be");
  EXPECT_EQ(fixed_clock_log().start(folder / "blocked", "s", 1),
            "[runtime log] cannot write in " + (folder / "blocked").string() +
                " (Not a directory): this run keeps no runtime log");

  // Root's folder (0755) as its user meets it.
  if (::geteuid() != 0) return;
  const std::filesystem::path roots = folder / "runtime_logs";
  ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
  const auto told = test::run_unprivileged([&] {
    RuntimeLog log = fixed_clock_log();
    const std::optional<std::string> line = log.start(roots, "s", 2);
    return line.value_or("nothing told") + (log.path() ? ", the log on" : "");
  });
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, "[runtime log] cannot write in " + roots.string() +
                       " (Permission denied): this run keeps no runtime log");
}

// A run as root starting its log in the user's folder: the folders it makes there and its file
// are the user's, so the user's next run keeps a log too.
TEST(RuntimeLog, ARunAsRootLeavesItsFoldersAndFileToTheFoldersOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
  const test::UnprivilegedUser user = test::unprivileged_user();
  test::TempFolder home;
  ASSERT_EQ(::chown(home.path().c_str(), user.uid, user.gid), 0);
  RuntimeLog log = fixed_clock_log();
  ASSERT_EQ(log.start(home / "config" / "runtime_logs", "s", 3), std::nullopt);
  ASSERT_TRUE(log.path());
  for (const std::filesystem::path& made : {home / "config", home / "config" / "runtime_logs", *log.path()}) {
    struct stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_uid, user.uid) << made;
    EXPECT_EQ(info.st_gid, user.gid) << made;
  }
}

TEST(RuntimeLog, ReadersNeverSeeHalfALine) {
  test::TempFolder folder;
  RuntimeLog log;
  log.start(folder.path(), "s", 1);
  const std::string long_line(4000, 'x');
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      for (const std::string& line : log.lines()) {
        if (line.find("] x") != std::string::npos) {
          EXPECT_EQ(line.size(), long_line.size() + 22);
        }
      }
    }
  });
  for (int i = 0; i < 50; ++i) log.write_line(long_line);
  done.store(true);
  reader.join();
  EXPECT_EQ(log.lines().size(), 51u);
}

TEST(RuntimeLogStats, CountsAndPicksTheTaggedLines) {
  EXPECT_EQ(runtime_log_stats({}).dump(),
            R"({"runtime_log_line_count":0,"runtime_log_boot_line":"","runtime_log_last_line":"",)"
            R"("runtime_log_last_env":"","runtime_log_last_feedback":"","runtime_log_last_error":"",)"
            R"("runtime_log_warn_count":0,"runtime_log_feedback_sync_count":0})");

  const std::vector<std::string> lines = {
      "[t] boot",
      "[t] [env] windows=False",
      "[t] [ENV] not an env line",
      "[t] [feedback] synced -> Formspree (200)",
      "[t] [feedback] Formspree sync failed: refused",
      "[t] a WARNING here",
      "[t] Traceback follows",
      "[t] " + std::string(2000, 'e') + " ERROR",
  };
  const Json stats = runtime_log_stats(lines);
  EXPECT_EQ(stats["runtime_log_line_count"], 8);
  EXPECT_EQ(stats["runtime_log_boot_line"], "[t] boot");
  EXPECT_EQ(stats["runtime_log_last_line"].get<std::string>().size(), 600u);
  EXPECT_EQ(stats["runtime_log_last_env"], "[t] [env] windows=False");
  EXPECT_EQ(stats["runtime_log_last_feedback"], "[t] [feedback] Formspree sync failed: refused");
  EXPECT_EQ(stats["runtime_log_last_error"], "[t] " + std::string(996, 'e'));
  EXPECT_EQ(stats["runtime_log_warn_count"], 1);
  EXPECT_EQ(stats["runtime_log_feedback_sync_count"], 1);
}

}  // namespace
}  // namespace brilvane
