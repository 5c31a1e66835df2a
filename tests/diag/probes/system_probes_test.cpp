// The system probes: the records from measured values, and the probes on this process.
#include "diag/probes/system_probes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controller/timed_thread.h"

namespace brilvane {
namespace {

TEST(TimerJitter, CountsLengthsStrictlyAboveTheLimits) {
  // The target is given in seconds and reported in milliseconds, while the lengths are already in
  // milliseconds. 16.0, 33.0 and 50.0 lie exactly on a limit and are not counted for it. The
  // counts are cumulative: 62.5 is in all three.
  const Json record = diag_timer_jitter_record(0.005, {15.6, 16.0, 16.001, 31.2, 33.0, 34.0, 50.0, 62.5});
  EXPECT_EQ(record["target_ms"], 5.0);
  EXPECT_EQ(record["samples"]["count"], 8);
  EXPECT_EQ(record["over_16ms"], 6) << "16.001, 31.2, 33.0, 34.0, 50.0, 62.5";
  EXPECT_EQ(record["over_33ms"], 3) << "34.0, 50.0, 62.5";
  EXPECT_EQ(record["over_50ms"], 1) << "62.5";
  // Comparing the dumped text shows that zero is written as a decimal, which a numeric comparison
  // would not tell apart from an integer 0.
  EXPECT_EQ(diag_timer_jitter_record(0.0, {})["target_ms"].dump(), "0.0");
}

TEST(TimerJitter, MeasuresAtLeastTheShortestRun) {
  // Even a run length of zero must yield at least one sample.
  const Json record = diag_timer_jitter(0.0, 0.0);
  EXPECT_EQ(record["target_ms"].dump(), "0.0");
  EXPECT_GT(record["samples"]["count"].get<int>(), 0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  // Comparing lists checks the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"target_ms", "samples", "over_16ms", "over_33ms", "over_50ms"}));
}

TEST(ProcessCpu, PercentOfOneCoreAndOfAll) {
  const ProcessCpuTimes start{1.0, 0.5};
  EXPECT_EQ(
      diag_process_cpu_record(1.0, start, start, 8, 3).dump(),
      R"({"sample_s":1.0,"process_cpu_one_core_percent":0.0,"process_cpu_total_percent":0.0,"active_threads":3})");
  // The two CPU times grow by 0.6 and 0.2 s, together 0.8 s within 0.5 s of elapsed time. That is
  // 160 percent of one core, and 20 percent when spread over 8.
  const Json busy = diag_process_cpu_record(0.5, start, {1.6, 0.7}, 8, 3);
  EXPECT_EQ(busy["process_cpu_one_core_percent"], 160.0);
  EXPECT_EQ(busy["process_cpu_total_percent"], 20.0);
  // The floor on the elapsed time keeps the percentages from dividing by zero.
  EXPECT_EQ(diag_process_cpu_record(0.0, start, start, 0, 1)["sample_s"], 0.001) << "at least a millisecond";
  EXPECT_EQ(diag_process_cpu_record(1.0, start, {1.5, 0.5}, 0, 1)["process_cpu_total_percent"], 50.0)
      << "no processor count counts as one";
}

TEST(ProcessCpu, CountsTheApplicationsOwnThreads) {
  // Declared before the thread because the thread reads it by reference until it ends.
  std::atomic<bool> release{false};
  // The baseline is taken before the worker exists, so the later check depends on the difference
  // and not on how many threads the test program already runs.
  const int before = diag_process_cpu_sample(0.0)["active_threads"].get<int>();
  EXPECT_GE(before, 1) << "the main thread";
  TimedThread worker([&release] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(diag_process_cpu_sample(0.0)["active_threads"].get<int>(), before + 1);
  // The worker loops until this is set, which keeps it alive during the second sample. Joining
  // first would wait forever.
  release = true;
  worker.join();
}

TEST(HandleCount, FollowsTheOpenDescriptors) {
  // Only the difference is exact, so nothing else in the process may open or close a descriptor
  // between the two counts.
  const int64_t before = diag_process_handle_count();
  EXPECT_GT(before, 0);
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  // A failed open ends the test here, before the count is compared or an invalid descriptor is
  // closed.
  ASSERT_GE(fd, 0);
  EXPECT_EQ(diag_process_handle_count(), before + 1);
  ::close(fd);
}

TEST(RuntimeIdentity, NamesTheRunningProgramAndItsFolders) {
  const Json identity = diag_runtime_identity();
  std::vector<std::string> keys;
  for (const auto& [key, value] : identity.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"frozen", "sys_executable", "sys_argv", "app_base_dir", "user_data_dir",
                                            "bundled_variant_config_path", "bundled_variant_config_exists",
                                            "main_window_module"}));
  EXPECT_EQ(identity["frozen"], false);
  const std::filesystem::path executable = identity["sys_executable"].get<std::string>();
  EXPECT_TRUE(executable.is_absolute());
  // The first argument is replaced by the absolute path, however the test program was started.
  EXPECT_EQ(identity["sys_argv"][0], identity["sys_executable"]) << "the full path in place of the name";
  EXPECT_EQ(identity["app_base_dir"], executable.parent_path().string());
  EXPECT_EQ(std::filesystem::path(identity["bundled_variant_config_path"].get<std::string>()).filename(),
            "build_variant.json");
  // The file may or may not exist beside the test program; the record only has to agree with the
  // file system.
  EXPECT_EQ(identity["bundled_variant_config_exists"],
            std::filesystem::exists(identity["bundled_variant_config_path"].get<std::string>()));
  EXPECT_EQ(identity["main_window_module"], identity["sys_executable"]);
}

}  // namespace
}  // namespace brilvane
