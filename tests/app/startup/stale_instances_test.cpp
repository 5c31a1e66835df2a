/*
 * Checks how other running copies of the program are found and ended, without touching real
 * processes or really waiting. A fake process table stands in for the system's and notes the pids
 * it was asked to end, and a hand-driven clock counts the sleeps. The same six-row table serves
 * the matching test and both tests that end copies, which differ in whether ended processes leave
 * it.
 */
#include <gtest/gtest.h>

#include "app/startup/stale_instances.h"
#include "support/fake_process_control.h"

namespace brilvane {
namespace {

using testing::FakeProcessControl;

TEST(StaleInstances, SwitchValues) {
  for (const char* on : {"1", "yes", "TRUE", " On "}) EXPECT_TRUE(_should_clean_stale_instances(std::string(on))) << on;
  // Only a fixed set of words switches the cleanup on, so "2" and "enabled" count as off, and so
  // does an unset value.
  for (const char* off : {"0", "", "no", "2", "enabled"})
    EXPECT_FALSE(_should_clean_stale_instances(std::string(off))) << off;
  EXPECT_FALSE(_should_clean_stale_instances(std::nullopt));
}

// Rows 11 to 14 each miss on one point: the user, the executable name, being the caller's own pid,
// and letter case. That leaves 10 and 15.
FakeProcessControl table_with_copies() {
  FakeProcessControl processes;
  processes.uid = 1000;
  processes.table = {
      {.pid = 10, .uid = 1000, .executable_name = "brilvane", .command_name = "brilvane"},
      {.pid = 11, .uid = 1001, .executable_name = "brilvane", .command_name = "brilvane"},  // other user
      {.pid = 12, .uid = 1000, .executable_name = "bash", .command_name = "brilvane"},
      {.pid = 13, .uid = 1000, .executable_name = "brilvane", .command_name = "brilvane"},  // ourselves
      {.pid = 14, .uid = 1000, .executable_name = "Brilvane", .command_name = "Brilvane"},
      {.pid = 15, .uid = 1000, .executable_name = "brilvane", .command_name = "brilvane"},
  };
  return processes;
}

TEST(StaleInstances, MatchesOnlyThisUsersOtherCopies) {
  FakeProcessControl processes = table_with_copies();
  EXPECT_EQ(_iter_related_processes(processes, "brilvane", 13),
            (std::vector<RelatedProcess>{{10, "brilvane"}, {15, "brilvane"}}));
}

// Sleeping only moves `now` forward. The two callbacks hold a pointer to this object, so it must
// outlive the clock it hands out.
struct ManualClock {
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  StaleCleanupClock clock() {
    return {[this] { return now; }, [this](std::chrono::milliseconds step) { now += step; ++sleeps; }};
  }
};

// Ended processes leave the table at once.
class ObedientProcesses : public FakeProcessControl {
 public:
  bool end_process(int pid) override {
    // The base call notes the pid in `ended`; erasing the row alone would leave that list empty.
    FakeProcessControl::end_process(pid);
    std::erase_if(table, [pid](const ProcessEntry& entry) { return entry.pid == pid; });
    return true;
  }
};

TEST(StaleInstances, EndsCopiesByPidAndStopsWaitingOnceTheyAreGone) {
  ObedientProcesses processes;
  // Only the table is copied; the uid stays at the fake's default, which has to be 1000 for these
  // rows to match.
  processes.table = table_with_copies().table;
  ManualClock time;
  const auto ended = _terminate_related_instances(processes, "brilvane", 13, 6.0, time.clock());
  EXPECT_EQ(processes.ended, (std::vector<int>{10, 15}));
  EXPECT_EQ(ended, (std::vector<RelatedProcess>{{10, "brilvane"}, {15, "brilvane"}}));
  // The table is checked before the first sleep, so copies that go at once cost no wait.
  EXPECT_EQ(time.sleeps, 0);
}

TEST(StaleInstances, SurvivorsKeepTheWaitGoingUntilTheDeadlineOfAtLeastHalfASecond) {
  FakeProcessControl processes = table_with_copies();  // nothing ever leaves its table
  ManualClock time;
  // The timeout of -1 is raised to 0.5 s, and the third sleep reaches that deadline. Both copies
  // are still returned, since the result lists those told to end, not those seen to go.
  const auto ended = _terminate_related_instances(processes, "brilvane", 13, -1.0, time.clock());
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_EQ(time.sleeps, 3);  // checks at 0, 0.2 and 0.4 s
}

TEST(StaleInstances, NothingRelatedEndsNothingAndDoesNotWait) {
  FakeProcessControl processes;
  ManualClock time;
  EXPECT_TRUE(_terminate_related_instances(processes, "brilvane", 1, 6.0, time.clock()).empty());
  EXPECT_TRUE(processes.ended.empty());
  EXPECT_EQ(time.sleeps, 0);
}

}  // namespace
}  // namespace brilvane
