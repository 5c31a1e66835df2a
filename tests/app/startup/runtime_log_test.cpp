// The runtime log file: its name, mode and first line, how debug lines are stored, the two
// readers, a log that is off, and readers running while the GUI thread writes.
#include "app/startup/runtime_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "app/startup/runtime_log_stats.h"
#include "support/temp_folder.h"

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
  for (int i = 0; i < 200; ++i) log.write_line(long_line);
  done.store(true);
  reader.join();
  EXPECT_EQ(log.lines().size(), 201u);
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
