#pragma once
// The folder a running program as root made for its run (/tmp/brilvane-run-XXXXXX), which it
// holds open for its whole length: a test that kills the program removes what it made.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace brilvane::test {

// The run's folder of process `pid`, or the empty path where it holds none.
inline std::filesystem::path runs_folder_of(pid_t pid) {
  std::error_code error;
  for (std::filesystem::directory_iterator fd("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && fd != end; fd.increment(error)) {
    std::error_code unread;
    const std::filesystem::path target = std::filesystem::read_symlink(fd->path(), unread);
    if (!unread && target.parent_path() == "/tmp" && target.filename().string().starts_with("brilvane-run-"))
      return target;
  }
  return {};
}

}  // namespace brilvane::test
