/*
 * Writes bytes to a file's end through a descriptor that `append_to` takes over and closes; the
 * two public functions differ in how they reach and open the file.
 */
#include "utils/private_append.h"

#include <unistd.h>

#include <cerrno>

#include "platform/owned_files.h"

namespace brilvane {
namespace {

std::optional<AppendFailure> append_to(int fd, std::string_view bytes) {
  if (fd < 0) return AppendFailure{AppendFailure::Step::open, errno};
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // Saved first, since close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return AppendFailure{AppendFailure::Step::write, error};
    }
    // After a short write the loop goes on with the rest: 4 of 10 bytes written leaves 6, so a
    // later failure can leave part of the text in the file.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (::close(fd) != 0) return AppendFailure{AppendFailure::Step::close, errno};
  return std::nullopt;
}

}  // namespace

std::optional<AppendFailure> append_private_file(const std::filesystem::path& path, std::string_view bytes) {
  try {
    const ReachedName reached(path);
    if (!reached.folder.is_open()) return AppendFailure{AppendFailure::Step::open, reached.folder.error()};
    return append_to(reached.folder.open_to_append(reached.name, 0600, reached.link_owner), bytes);
  } catch (const std::bad_alloc&) {
    // `append_to` allocates nothing, so memory can run out only before the first byte is written.
    return AppendFailure{AppendFailure::Step::open, ENOMEM};
  }
}

std::optional<AppendFailure> append_private_file(const OpenFolder& folder, const std::string& name,
                                                 std::string_view bytes) {
  return append_to(folder.open_to_append(name, 0600), bytes);
}

}  // namespace brilvane
