/*
 * Checks on the running system that a lowered priority class reaches just the thread that applies
 * it, and that timer resolution requests succeed.
 */
#include "platform/process_tuning.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace brilvane {
namespace {

int current_thread_nice() {
  errno = 0;
  // Linux keeps nice values per thread, so the kernel thread id is passed where POSIX speaks of a
  // process.
  return getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(LinuxProcessTuning, BelowNormalLowersOnlyTheApplyingThread) {
  const auto tuning = make_process_tuning();
  const int own_nice = current_thread_nice();
  const uint64_t version = tuning->priority_version();
  tuning->set_priority_class(PriorityClass::below_normal);
  EXPECT_EQ(tuning->priority_version(), version + 1);
  EXPECT_EQ(tuning->priority_class(), PriorityClass::below_normal);
  int worker_nice = 0;
  std::thread worker([&] {
    tuning->apply_priority_to_current_thread();
    worker_nice = current_thread_nice();
  });
  worker.join();
  // A thread already nicer than 10 keeps its value: from 0 the worker goes to 10, from 15 it stays
  // at 15.
  EXPECT_EQ(worker_nice, std::max(own_nice, 10));
  EXPECT_EQ(current_thread_nice(), own_nice) << "the caller's own thread is untouched";
}

TEST(LinuxProcessTuning, TimerResolutionIsAlwaysAvailable) {
  const auto tuning = make_process_tuning();
  EXPECT_TRUE(tuning->begin_timer_resolution(1));
  EXPECT_TRUE(tuning->end_timer_resolution(1));
}

}  // namespace
}  // namespace brilvane
