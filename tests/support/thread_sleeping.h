#pragma once
// Tells whether another thread of this process has gone to sleep (blocked on a lock, a condition
// or a socket), as the kernel sees it: for a test that must know a thread has reached the wait
// it checks before it goes on, where the code under test offers no sign of its own.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace brilvane::test {

// The calling thread's id as the kernel knows it.
inline pid_t kernel_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The id of a thread of this process that bears `name` (set_current_thread_name), or 0.
inline pid_t thread_named(const std::string& name) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return static_cast<pid_t>(std::stol(task.path().filename()));
  }
  return 0;
}

// True while the thread `tid` of this process sleeps (waits it can be woken from; a page fault's
// short wait does not count).
inline bool thread_sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name, which is in parentheses and may hold blanks.
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

}  // namespace brilvane::test
