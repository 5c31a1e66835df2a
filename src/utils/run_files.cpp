#include "utils/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "platform/owned_files.h"

namespace brilvane {
namespace {

// The tail of the file open as `fd`, which it closes; none unless it is a regular file read whole.
std::optional<std::string> tail_of(int fd, size_t max_bytes) {
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const auto size = static_cast<size_t>(info.st_size);
    const size_t length = std::min(size, max_bytes);
    std::string read(length, '\0');
    size_t got = 0;
    bool failed = false;
    while (got < length && !failed) {
      const ssize_t n = ::pread(fd, read.data() + got, length - got, static_cast<off_t>(size - length + got));
      if (n < 0 && errno == EINTR) continue;
      failed = n < 0;
      if (n == 0) break;  // shortened meanwhile: what was read stands
      if (n > 0) got += static_cast<size_t>(n);
    }
    if (!failed) {
      read.resize(got);
      bytes = std::move(read);
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace

int remove_older_run_files(const OpenFolder& folder, const RunKeyOf& run_key_of, size_t keep) {
  std::map<std::string, std::vector<std::string>> runs;
  for (std::string& name : folder.regular_files())
    if (const std::optional<std::string> key = run_key_of(name)) runs[*key].push_back(std::move(name));
  int removed = 0;
  size_t older = runs.size() > keep ? runs.size() - keep : 0;
  for (auto run = runs.begin(); older > 0; ++run, --older)
    for (const std::string& name : run->second)
      if (folder.remove(name)) ++removed;
  return removed;
}

std::optional<std::string> read_file_tail(const std::filesystem::path& file, size_t max_bytes) {
  // What is read goes into records and reports: reached as every such read is (owned_files).
  return tail_of(open_to_read(file), max_bytes);
}

std::optional<std::string> read_file_tail(const OpenFolder& folder, const std::string& name, size_t max_bytes) {
  return tail_of(folder.open_to_read(name), max_bytes);
}

}  // namespace brilvane
