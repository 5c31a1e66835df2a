#include "platform/owned_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brilvane {
namespace {

namespace fs = std::filesystem;

bool runs_as_root() { return ::geteuid() == 0; }

fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Closes a descriptor at the end of its scope, keeping errno as it was.
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() {
    const int kept = errno;
    if (fd >= 0) ::close(fd);
    errno = kept;
  }
};

// Writes all of `size` bytes; false (errno set) on failure.
bool write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Copies what remains of `from` into `to`; false (errno set) on failure.
bool copy_bytes(int from, int to) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(to, buffer, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

OpenFolder::OpenFolder(const fs::path& folder) : path_(folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    error_ = errno;
    if (fd >= 0) ::close(fd);
    return;
  }
  fd_ = fd;
  uid_ = info.st_uid;
  gid_ = info.st_gid;
}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenFolder::create_file(const std::string& name, int flags, mode_t mode) const noexcept {
  return create_file(name, flags, mode, uid_, gid_);
}

int OpenFolder::create_file(const std::string& name, int flags, mode_t mode, uid_t uid, gid_t gid) const noexcept {
  if (fd_ < 0) {
    errno = error_;
    return -1;
  }
  const int fd = ::openat(fd_, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) give(fd, uid, gid);
  return fd;
}

void OpenFolder::give_owner(int fd) const noexcept { give(fd, uid_, gid_); }

void OpenFolder::give(int fd, uid_t uid, gid_t gid) noexcept {
  if (!runs_as_root()) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (info.st_uid == uid && info.st_gid == gid)) return;
  const int kept = errno;
  // Where the file system refuses (root squashed on a network share), the file stays as made.
  [[maybe_unused]] const int ignored = ::fchown(fd, uid, gid);
  errno = kept;
}

bool create_owned_directories(const fs::path& folder, std::error_code& error) noexcept {
  error.clear();
  try {
    // "a/b/" names "a/b".
    const fs::path path = folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
    struct stat info {};
    if (path.empty()) return false;
    if (::stat(path.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) error = std::make_error_code(std::errc::not_a_directory);
      return false;
    }
    if (errno != ENOENT) {
      error = std::error_code(errno, std::generic_category());
      return false;
    }
    if (path.has_parent_path() && path.parent_path() != path) {
      create_owned_directories(path.parent_path(), error);
      if (error) return false;
    }
    const OpenFolder parent(folder_of(path));
    if (!parent.is_open()) {
      error = std::error_code(parent.error(), std::generic_category());
      return false;
    }
    const std::string name = path.filename().string();
    if (::mkdirat(parent.fd(), name.c_str(), 0777) != 0) {
      const int failure = errno;
      // Made meanwhile by another writer: as good as made here.
      if (failure == EEXIST && ::fstatat(parent.fd(), name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode)) {
        return false;
      }
      error = failure == EEXIST ? std::make_error_code(std::errc::not_a_directory)
                                : std::error_code(failure, std::generic_category());
      return false;
    }
    // Whatever stands there now, a link swapped in included, is opened only if it is a folder
    // and no link.
    const ClosedAtEnd created{::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (created.fd >= 0) parent.give_owner(created.fd);
    return true;
  } catch (const std::bad_alloc&) {
    error = std::make_error_code(std::errc::not_enough_memory);
    return false;
  }
}

bool create_owned_directories(const fs::path& folder) {
  std::error_code error;
  const bool created = create_owned_directories(folder, error);
  if (error) throw fs::filesystem_error("cannot create the folder", folder, error);
  return created;
}

int create_owned_file(const fs::path& path, int flags, mode_t mode) noexcept {
  try {
    return OpenFolder(folder_of(path)).create_file(path.filename().string(), flags, mode);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

void copy_to_new_file(const fs::path& source, const fs::path& copy, CopyOwner owner) {
  // Not held up by a pipe put in the file's place: only a regular file is read.
  const ClosedAtEnd from{::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (from.fd < 0) fail("cannot open", source, errno);
  struct stat original {};
  if (::fstat(from.fd, &original) != 0) fail("cannot read", source, errno);
  if (!S_ISREG(original.st_mode)) fail("will not copy what is not a regular file", source, EINVAL);

  const OpenFolder folder(folder_of(copy));
  const std::string name = copy.filename().string();
  // Private while it is written, and under root its owner's before a byte is in it: nobody who may
  // not read the file copied ever holds the copy.
  const ClosedAtEnd to{owner == CopyOwner::folder
                           ? folder.create_file(name, O_WRONLY, 0600)
                           : folder.create_file(name, O_WRONLY, 0600, original.st_uid, original.st_gid)};
  if (to.fd < 0) fail("cannot create", copy, errno);
  const timespec times[2] = {original.st_atim, original.st_mtim};
  const bool copied = copy_bytes(from.fd, to.fd) && ::fchmod(to.fd, original.st_mode & 0777) == 0 &&
                      ::futimens(to.fd, times) == 0;
  if (!copied) {
    const int error = errno;
    ::unlinkat(folder.fd(), name.c_str(), 0);
    fail("cannot copy to", copy, error);
  }
}

}  // namespace brilvane
