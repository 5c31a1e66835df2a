// The window log, the debug lines, the stream queue and the captured standard streams, with the
// runtime log in a temporary folder and fixed clocks.
#include "ui/support/window_logs.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "support/temp_folder.h"

namespace brilvane {
namespace {

// Fixed clocks let the tests compare whole stamped lines. Capture is off unless asked for, so that
// most tests leave the process's own standard streams alone.
WindowLogs::Options fixed_clocks(bool capture = false) {
  return {.clock_text = [] { return QString("14:03:09"); },
          .iso_time = [] { return std::string("2026-05-16T14:03:09"); },
          .capture_standard_streams = capture};
}

TEST(WindowLogs, EntriesAreStampedNewestFirstAndFeedTheMarquee) {
  test::TempFolder folder;
  WindowLogs logs(fixed_clocks());
  logs.init_runtime_log(true, folder.path(), "20260516_140309", 77);
  logs.log("Close action -> minimized");
  // The two lists run in opposite directions: the newest entry is at the front of logs() and at
  // the back of debug_lines().
  EXPECT_EQ(logs.logs().front(), "[14:03:09] Close action -> minimized");
  EXPECT_EQ(logs.debug_lines().back(), "[14:03:09] Close action -> minimized");
  // The file line carries both stamps, the full time put in front of the entry that already has
  // its clock time.
  EXPECT_TRUE(test::read_bytes(*logs.runtime_log().path())
                  .ends_with("[2026-05-16T14:03:09] [14:03:09] Close action -> minimized\n"));

  for (int i = 1; i <= 10; ++i) logs.log("entry " + QString::number(i));
  // Eleven entries were logged and ten are kept, so the "Close action" entry, the oldest, has been
  // dropped.
  ASSERT_EQ(logs.logs().size(), 10u);
  EXPECT_EQ(logs.logs().front(), "[14:03:09] entry 10");
  EXPECT_EQ(logs.logs().back(), "[14:03:09] entry 1");
  EXPECT_TRUE(logs.marquee_source().startsWith("[14:03:09] entry 10 | [14:03:09] entry 9 | "));
  EXPECT_TRUE(logs.marquee_source().endsWith(" | [14:03:09] entry 1"));
}

TEST(WindowLogs, DebugLinesKeepTheLast300AndSkipEmptyOnes) {
  test::TempFolder folder;
  WindowLogs logs(fixed_clocks());
  logs.init_runtime_log(true, folder.path(), "s", 1);
  int refreshed = 0;
  logs.set_debug_lines_observer([&] { ++refreshed; });
  // An empty line must reach neither the console nor the runtime log, and must not wake the
  // observer.
  logs.append_debug_line("");
  EXPECT_EQ(refreshed, 0);
  EXPECT_TRUE(logs.debug_lines().empty());
  EXPECT_EQ(logs.runtime_log().lines().size(), 1u);  // the boot line only

  for (int i = 1; i <= 301; ++i) logs.append_debug_line("line " + QString::number(i));
  EXPECT_EQ(refreshed, 301);
  ASSERT_EQ(logs.debug_lines().size(), 300u);
  EXPECT_EQ(logs.debug_lines().front(), "line 2");
  EXPECT_EQ(logs.debug_lines().back(), "line 301");
  // The boot line and all 301 lines: the limit of 300 applies to the console, not to the runtime
  // log.
  EXPECT_EQ(logs.runtime_log().lines().size(), 302u);
}

TEST(WindowLogs, BootLineNamesTheFileOrSaysTheLogIsOff) {
  test::TempFolder folder;
  WindowLogs on(fixed_clocks());
  on.init_runtime_log(true, folder.path(), "s", 1);
  EXPECT_EQ(on.boot_line(), "[boot] runtime log: " + QString::fromStdString(on.runtime_log().path()->string()));
  WindowLogs off(fixed_clocks());
  off.init_runtime_log(false, folder.path(), "t", 2);
  EXPECT_EQ(off.boot_line(), "[boot] runtime log disabled");
  // The name is built from the stamp "t" and the number 2 given above. A log that is off must not
  // create its file.
  EXPECT_FALSE(std::filesystem::exists(folder / "runtime_t_2.log"));
}

TEST(WindowLogs, QueuedLinesFromOtherThreadsArriveInOrderAndOverflowLosesTheOldest) {
  WindowLogs logs(fixed_clocks());
  int refreshed = 0;
  logs.set_debug_lines_observer([&] { ++refreshed; });
  logs.drain_stream_queue();
  EXPECT_EQ(refreshed, 0);  // nothing queued, nothing to show
  std::thread worker([&] {
    for (int i = 1; i <= 250; ++i) logs.enqueue_stream_line("queued " + std::to_string(i));
    logs.enqueue_stream_line("");
  });
  // Joining before the drain means every line is already queued, which makes the counts below
  // exact.
  worker.join();
  logs.drain_stream_queue();
  // 251 lines went in and the queue holds 200, so the oldest 51 are lost. The empty line takes up
  // a place in the queue and is dropped at the drain, which leaves 52 to 250.
  ASSERT_EQ(logs.debug_lines().size(), 199u);  // 200 survive, the empty one dies
  EXPECT_EQ(logs.debug_lines().front(), "queued 52");
  EXPECT_EQ(logs.debug_lines().back(), "queued 250");
  EXPECT_EQ(logs.queued_lines(), 0u);
  EXPECT_EQ(refreshed, 1);  // the whole drain refreshes the console once

  logs.enqueue_stream_line("");
  logs.drain_stream_queue();
  EXPECT_EQ(refreshed, 1);  // only empty lines: nothing added
}

TEST(WindowLogs, CapturedStreamsReachTheDebugLinesAfterTheDrain) {
  {
    WindowLogs logs(fixed_clocks(true));
    logs.install_stream_hooks();
    EXPECT_TRUE(logs.stream_hooks_installed());
    std::cerr << "[ui] slot: broken" << std::endl;
    // This Qt font warning is filtered out: after the drain the list holds just the line before
    // it.
    std::cerr << "QFont::setPointSize: Point size <= 0 (-1)" << std::endl;
    // Captured text waits in the queue, and nothing shows until the drain.
    EXPECT_TRUE(logs.debug_lines().empty());
    logs.drain_stream_queue();
    EXPECT_EQ(logs.debug_line_list(), QStringList{"[ui] slot: broken"});
    logs.restore_stream_hooks();
    std::cerr << "[ui] after the restore" << std::endl;
    logs.drain_stream_queue();
    // The list is unchanged, so the line written after the restore was not captured.
    EXPECT_EQ(logs.debug_line_list(), QStringList{"[ui] slot: broken"});
  }
  WindowLogs switched_off(fixed_clocks(false));
  // With capture switched off in the options, installing does nothing, and the line written below
  // does not reach the queue.
  switched_off.install_stream_hooks();
  EXPECT_FALSE(switched_off.stream_hooks_installed());
  std::cerr << "[ui] not captured" << std::endl;
  switched_off.drain_stream_queue();
  EXPECT_TRUE(switched_off.debug_lines().empty());
}

}  // namespace
}  // namespace brilvane
