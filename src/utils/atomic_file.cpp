#include "utils/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/owned_files.h"

namespace brilvane {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr size_t TEMPORARY_SUFFIX_DIGITS = 16;

std::string temporary_prefix(const std::string& name) { return '.' + name + std::string(TEMPORARY_MARK); }

bool is_temporary_name_of(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + TEMPORARY_SUFFIX_DIGITS || !name.starts_with(prefix)) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// True while `fd` is still linked under `name` in `folder`: a clean-up may have removed the name
// between the file's creation and its lock.
bool still_named(int fd, const OpenFolder& folder, const std::string& name) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Gives the new file `fd` the owner and group of the file it replaces where this process may set
// them (a run as root may), and that file's permissions without any write access for group or
// others, but always read and write for its owner: what is written here is read back and replaced
// again. A group that cannot be kept gets no access, so a run that cannot keep the owner hands
// nothing to a group the replaced file did not name.
void take_owner_and_mode_of(int fd, const struct stat& replaced) {
  struct stat created {};
  if (::fstat(fd, &created) != 0) return;
  mode_t mode = (replaced.st_mode & 0755) | S_IRUSR | S_IWUSR;
  const bool owner_kept = created.st_uid == replaced.st_uid && created.st_gid == replaced.st_gid;
  if (!owner_kept && ::fchown(fd, replaced.st_uid, replaced.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  ::fchmod(fd, mode);
}

}  // namespace

StagedFile::StagedFile(const std::filesystem::path& target) { stage(ReachedName(target)); }

StagedFile::StagedFile(const OpenFolder& folder, const std::string& name) { stage(ReachedName(folder, name)); }

void StagedFile::stage(ReachedName reached) {
  // Links to the file are followed as owned_files rules, and the folder reached is held open.
  if (!reached.folder.is_open()) {
    const int error = reached.folder.error();
    fail(error == LINK_REFUSED ? "will not write through a link to what its owner does not own, the file stays as it was"
                               : "cannot open the folder of",
         reached.path, error);
  }
  target_ = std::move(reached.path);
  folder_ = std::make_unique<OpenFolder>(std::move(reached.folder));
  // Everything from here on happens in the folder held open, so the file replaced, the owner taken
  // and the rename all belong to that one folder whatever is renamed over its path meanwhile.
  const std::string name = target_.filename().string();
  // Only a file is replaced: writing through a link into a device, a pipe or a folder never is.
  struct stat existing {};
  const bool exists = ::fstatat(folder_->fd(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    fail("will not replace what is not a regular file", target_, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
  }
  // A second name under root of a file that is not the folder owner's is replaced as a new file
  // would be made: what is saved in the folder is its owner's, and the file at its other names
  // stays as it was.
  const bool keeps_owner = exists && !folder_->refuses_second_name(name, existing, RefusedSecondName::replaced);
  // O_EXCL with a random name instead of mkstemp, mode 0644 under the umask: nobody else may
  // write it. A new file is its folder's owner's (see OpenFolder); one that replaces another takes
  // that one's owner below.
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; fd_ < 0; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary_name_ = temporary_prefix(name) + suffix;
    fd_ = keeps_owner ? ::openat(folder_->fd(), temporary_name_.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                      : folder_->create_file(temporary_name_, O_WRONLY, 0644);
    if (fd_ < 0 && (errno != EEXIST || attempt >= 16)) {
      const int error = errno;
      temporary_name_.clear();
      fail("cannot create a temporary file beside", target_, error);
    }
    // The lock tells a clean-up that this file is in use; lost to a clean-up, try another name. (A
    // file system without locks leaves the file unlocked, and a clean-up then leaves it alone.)
    if (fd_ >= 0) {
      const bool taken = ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      if (taken || !still_named(fd_, *folder_, temporary_name_)) close_quietly();
    }
  }
  temporary_ = target_.parent_path() / temporary_name_;
  if (keeps_owner) take_owner_and_mode_of(fd_, existing);
}

StagedFile::~StagedFile() {
  if (committed_) return;
  close_quietly();
  if (!temporary_name_.empty()) ::unlinkat(folder_->fd(), temporary_name_.c_str(), 0);
}

void StagedFile::write(std::string_view bytes) {
  synced_ = false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", temporary_, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void StagedFile::sync() {
  if (::fsync(fd_) != 0) fail("cannot flush", temporary_, errno);
  synced_ = true;
}

void StagedFile::commit() {
  if (!synced_) sync();
  // Renamed while the lock is still held: a clean-up started meanwhile (another start of the
  // program) would otherwise find the file unlocked between close and rename and remove it.
  const std::string name = target_.filename().string();
  if (::renameat(folder_->fd(), temporary_name_.c_str(), folder_->fd(), name.c_str()) != 0) {
    fail("cannot replace", target_, errno);
  }
  committed_ = true;
  // The bytes are on disk (fsync above); a late close error changes nothing of that.
  close_quietly();
  // So the rename itself survives a power loss. Best effort: some file systems refuse to sync a
  // folder, a folder this process may only pass through is held unopened, and the data is already
  // safe in the renamed file.
  ::fsync(folder_->fd());
}

void StagedFile::close_quietly() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int remove_stale_staged_files(const std::filesystem::path& target) noexcept {
  int removed = 0;
  try {
    // Only in the folder the links lead to under owned_files' rule, held open.
    const ReachedName replaced(target);
    const std::string prefix = temporary_prefix(replaced.name);
    for (const std::string& name : replaced.folder.regular_files()) {
      if (!is_temporary_name_of(name, prefix)) continue;
      const int fd = ::openat(replaced.folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      // Held by a live StagedFile: leave it. Removed while locked, so its owner notices.
      struct stat info {};
      if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          replaced.folder.remove(name)) {
        ++removed;
      }
      ::close(fd);
    }
  } catch (...) {
    // A folder that cannot be listed leaves nothing to clean.
  }
  return removed;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  StagedFile staged(target);
  staged.write(bytes);
  staged.commit();
}

void write_file_atomically(const OpenFolder& folder, const std::string& name, std::string_view bytes) {
  StagedFile staged(folder, name);
  staged.write(bytes);
  staged.commit();
}

}  // namespace brilvane
