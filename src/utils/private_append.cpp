#include "utils/private_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace brilvane {

std::optional<AppendFailure> append_private_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return AppendFailure{AppendFailure::Step::open, errno};
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      ::close(fd);
      return AppendFailure{AppendFailure::Step::write, error};
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (::close(fd) != 0) return AppendFailure{AppendFailure::Step::close, errno};
  return std::nullopt;
}

}  // namespace brilvane
