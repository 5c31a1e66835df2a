#include "platform/open_files.h"

#include <system_error>

namespace brilvane {

std::vector<std::filesystem::path> files_open_in_this_process() {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  std::filesystem::directory_iterator descriptors("/proc/self/fd", error);
  for (; !error && descriptors != std::filesystem::directory_iterator(); descriptors.increment(error)) {
    std::error_code entry_error;
    std::filesystem::path target = std::filesystem::read_symlink(descriptors->path(), entry_error);
    // Sockets, pipes and anonymous files read as "socket:[...]" and the like, never absolute; a
    // removed file reads as "<path> (deleted)" and is no regular file.
    if (entry_error || !target.is_absolute()) continue;
    if (!std::filesystem::is_regular_file(target, entry_error)) continue;
    files.push_back(std::move(target));
  }
  return files;
}

int open_descriptor_count() {
  std::error_code error;
  std::filesystem::directory_iterator descriptors("/proc/self/fd", error);
  int count = 0;
  for (; !error && descriptors != std::filesystem::directory_iterator(); descriptors.increment(error)) ++count;
  // The listing shows the descriptor of the listing itself.
  return error || count == 0 ? 0 : count - 1;
}

}  // namespace brilvane
