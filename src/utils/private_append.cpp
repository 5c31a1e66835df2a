#include "utils/private_append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/owned_files.h"

namespace brilvane {

std::optional<AppendFailure> append_private_file(const std::filesystem::path& path, std::string_view bytes) {
  // The file is made only where none stands yet, so a run as root gives the folder's owner the new
  // file and nothing else; one removed between the two opens is made again.
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) break;
    fd = create_owned_file(path, O_WRONLY | O_APPEND, 0600);
    if (fd >= 0 || errno != EEXIST || attempt == 3) break;
  }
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
