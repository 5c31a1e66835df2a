#include "platform/runs_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

namespace brilvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view NAME_PREFIX = "brilvane-run-";
constexpr size_t NAME_SUFFIX = 6;
constexpr std::string_view SUFFIX_LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Names already taken, or folders swept away by another run's clean-up before their lock was taken.
constexpr int MAKING_TRIES = 100;

bool is_runs_folder_name(std::string_view name) {
  if (!name.starts_with(NAME_PREFIX) || name.size() != NAME_PREFIX.size() + NAME_SUFFIX) return false;
  return name.substr(NAME_PREFIX.size()).find_first_not_of(SUFFIX_LETTERS) == std::string_view::npos;
}

std::string new_name() {
  unsigned char drawn[NAME_SUFFIX];
  for (size_t got = 0; got < sizeof drawn;) {
    const ssize_t n = ::getrandom(drawn + got, sizeof drawn - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "cannot draw random bytes");
    got += static_cast<size_t>(n);
  }
  std::string name(NAME_PREFIX);
  for (const unsigned char byte : drawn) name += SUFFIX_LETTERS[byte % SUFFIX_LETTERS.size()];
  return name;
}

bool is_roots_alone_folder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == 0 && (info.st_mode & 07777) == 0700;
}

// Whether `name` in the folder `parent` is still the folder open as `fd`.
bool still_at(int parent, const std::string& name, int fd) {
  struct stat there {};
  struct stat held {};
  return ::fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
         there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

}  // namespace

RunsFolder::RunsFolder(const fs::path& parent) : maker_(::getpid()), parent_(parent) {
  if (!parent_.is_open())
    throw std::system_error(parent_.error(), std::generic_category(), "cannot open " + parent.string());
  for (int tries = 1;; ++tries) {
    name_ = new_name();
    if (::mkdirat(parent_.fd(), name_.c_str(), 0700) != 0) {
      if (errno == EEXIST && tries < MAKING_TRIES) continue;
      throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + parent.string());
    }
    folder_ = std::make_unique<OpenFolder>(parent_, name_);
    // Another run's clean-up may take the folder between its making and its lock: it is then gone,
    // or goes while that run holds the lock.
    if (folder_->is_open() && ::flock(folder_->fd(), LOCK_EX | LOCK_NB) == 0 &&
        still_at(parent_.fd(), name_, folder_->fd()))
      return;
    const int error = folder_->is_open() ? errno : folder_->error();
    folder_.reset();
    if (tries >= MAKING_TRIES)
      throw std::system_error(error, std::generic_category(), "cannot hold a folder in " + parent.string());
  }
}

fs::path RunsFolder::write(const std::string& name, const std::string& bytes) const {
  const fs::path file = path() / name;
  const int fd = folder_->create_file(name, O_WRONLY, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make " + file.string());
  bool written = true;
  for (size_t sent = 0; written && sent < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) sent += static_cast<size_t>(n);
  }
  int error = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw std::system_error(error, std::generic_category(), "cannot write " + file.string());
  return file;
}

fs::path RunsFolder::make_folder(const std::string& name) const {
  const fs::path folder = path() / name;
  if (::mkdirat(folder_->fd(), name.c_str(), 0700) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make " + folder.string());
  return folder;
}

void RunsFolder::remove() noexcept {
  if (::getpid() != maker_ || removed_.exchange(true)) return;
  // Removed while its lock is held, so no other run's clean-up takes it meanwhile.
  parent_.remove_tree(name_);
}

void remove_ended_runs_folders(const fs::path& parent) {
  const OpenFolder folder(parent);
  if (!folder.is_open()) return;
  for (const std::string& name : folder.entries()) {
    if (!is_runs_folder_name(name)) continue;
    // A link of that name is never followed, nor anything but a folder opened.
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    // Its maker holds the lock while it runs, whatever process has its id now.
    if (::fstat(fd, &info) == 0 && is_roots_alone_folder(info) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        still_at(folder.fd(), name, fd))
      folder.remove_tree(name);
    ::close(fd);
  }
}

}  // namespace brilvane
