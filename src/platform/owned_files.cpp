/*
 * Creates, opens, copies and removes files through folder descriptors held open and, under
 * effective uid 0, gives what it creates to the owner of the folder it is made in. A path is first
 * walked by link_walk to a folder (OpenFolder) or to the last name in one (ReachedName). Later
 * steps look names up relative to that descriptor, so a rename of the path does not redirect them.
 * Low-level failures travel in errno, so it has to be saved before any clean-up or message. The
 * free functions at the end join these parts; a copy, for instance, reads through a ReachedName
 * and writes through an OpenFolder.
 */
#include "platform/owned_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/link_walk.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;
using link_walk::Descriptor;

bool runs_as_root() { return ::geteuid() == 0; }

// A bare name has no parent path, so its folder is the working folder: "a.txt" gives ".",
// "logs/a.txt" gives "logs".
fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Gives `fd` the owner `uid` and group `gid` under root where they differ.
void give(int fd, uid_t uid, gid_t gid) noexcept {
  if (!runs_as_root()) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (info.st_uid == uid && info.st_gid == gid)) return;
  // Giving away is best effort, so a refused fchown must not leave its errno to a caller that goes
  // on as if nothing failed.
  const int kept = errno;
  // Where the file system refuses (root squashed on a network share), the file stays as made.
  [[maybe_unused]] const int ignored = ::fchown(fd, uid, gid);
  errno = kept;
}

// Writes all of `size` bytes; false (errno set) on failure.
bool write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A write may take fewer bytes than asked, so pointer and count move together by what was
    // taken.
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
    // Zero marks the end of the file. The size is not taken from fstat, so a file that grows or
    // shrinks meanwhile is copied up to the end met here.
    if (got == 0) return true;
    if (!write_all(to, buffer, static_cast<size_t>(got))) return false;
  }
}

// Creates the folder `name` in `folder`, giving it that folder's owner and group under root; false
// with errno set.
bool make_folder(int folder, const std::string& name) noexcept {
  // The umask narrows 0777 as for any new folder. Where something stands at the name, errno is
  // EEXIST, which create_owned_directories accepts.
  if (::mkdirat(folder, name.c_str(), 0777) != 0) return false;
  // Whatever stands there now, a link swapped in included, is given away only if it is a folder
  // and no link.
  const Descriptor made(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (made && ::fstat(folder, &info) == 0) give(made.get(), info.st_uid, info.st_gid);
  // The folder was made, so the answer is true even if it could not be opened again or given away.
  return true;
}

// Fails with the error a file that is not a regular one gives: EISDIR, ELOOP for a link, else EINVAL.
int not_a_file(const struct stat& what) {
  errno = S_ISDIR(what.st_mode) ? EISDIR : S_ISLNK(what.st_mode) ? ELOOP : EINVAL;
  return -1;
}

// What a judged link led to must still be its owner's when it is opened: the name may have been
// swapped since it was reached.
bool still_the_link_owners(const ReachedName& reached, const struct stat& opened) noexcept {
  // Without a judged link there is no owner to compare with, so what was opened passes.
  if (!reached.link_owner || opened.st_uid == *reached.link_owner) return true;
  // Building the text may throw in a noexcept function; the refusal stands even where it cannot be
  // told.
  try {
    link_walk::tell_refusal("[files] refused " + reached.path.string() + ": it is uid " + std::to_string(opened.st_uid) +
                            "'s, reached through uid " + std::to_string(*reached.link_owner) +
                            "'s link, and a run as root follows a link only to what its owner owns");
  } catch (...) {
  }
  // Set last, because telling the refusal may change errno.
  errno = LINK_REFUSED;
  return false;
}

}  // namespace

OpenFolder::OpenFolder(const fs::path& folder) {
  link_walk::Walk walk;
  const Descriptor reached = link_walk::walk_to_folder(AT_FDCWD, folder, walk, path_);
  // Given -1, hold() takes errno as the error, so nothing that changes errno may come between the
  // failed step and this call.
  hold(reached ? link_walk::opened_for_use(reached.get()).release() : -1);
  // On failure the path is the one asked for, whatever the walk wrote into it.
  if (fd_ < 0) path_ = folder;
}

OpenFolder::OpenFolder(const OpenFolder& parent, const std::string& name) : path_(parent.path_ / name) {
  // A closed parent passes its own error on: hold(-1) below picks it up from errno.
  errno = parent.error_;
  hold(parent.fd_ >= 0 ? ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
}

// Owner, group and roots_alone_ are read once, here, and later decisions use these kept values. A
// descriptor that fstat cannot read is not kept, so an open folder has all three set.
void OpenFolder::hold(int fd) noexcept {
  Descriptor opened(fd);
  struct stat info {};
  if (!opened || ::fstat(opened.get(), &info) != 0) {
    error_ = errno;
    return;
  }
  fd_ = opened.release();
  uid_ = info.st_uid;
  gid_ = info.st_gid;
  roots_alone_ = link_walk::is_roots_alone(info);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      error_(other.error_),
      uid_(other.uid_),
      gid_(other.gid_),
      roots_alone_(other.roots_alone_) {}

OpenFolder::~OpenFolder() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenFolder::create_file(const std::string& name, int flags, mode_t mode) const noexcept {
  return create_file(name, flags, mode, uid_, gid_);
}

int OpenFolder::create_file(const std::string& name, int flags, mode_t mode, uid_t uid, gid_t gid) const noexcept {
  // A closed folder reports why it could not be opened; openat on descriptor -1 would only say
  // EBADF.
  if (fd_ < 0) {
    errno = error_;
    return -1;
  }
  const int fd = ::openat(fd_, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) give(fd, uid, gid);
  return fd;
}

int OpenFolder::open_to_append(const std::string& name, mode_t mode, std::optional<uid_t> owner) const noexcept {
  if (fd_ < 0) {
    errno = error_;
    return -1;
  }
  // The file is made only where none stands yet, so a run as root gives the folder's owner the new
  // file and nothing else; one removed between the two opens is made again.
  for (int attempt = 0;; ++attempt) {
    // Not held up by a pipe put in the file's place.
    Descriptor fd(::openat(fd_, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno == ENOENT) {
      const int made = create_file(name, O_WRONLY | O_APPEND, mode);
      // EEXIST means that another writer made the file between the open and the exclusive
      // creation, so the open is tried again. Attempts run from 0 to 3; after the fourth lost race
      // the caller gets EEXIST.
      if (made >= 0 || errno != EEXIST || attempt == 3) return made;
      continue;
    }
    // Without root the kernel's permissions decide and the result goes back as it is. Under root
    // ELOOP goes on, so that a link at the name is told as a refusal; other errors are returned
    // unchanged.
    if (!runs_as_root() || (!fd && errno != ELOOP)) return fd.release();
    struct stat info {};
    // What was opened is judged through its descriptor; only a link, which gave none, is looked at
    // by name.
    if (fd ? ::fstat(fd.get(), &info) != 0 : ::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    // In a folder of uid 1000 with no `owner` given, a file of uid 1000 is taken whatever its
    // number of names, root's only with one name, and uid 1001's not at all. With `owner` given,
    // only that uid counts.
    const bool taken = fd && S_ISREG(info.st_mode) &&
                       (owner ? info.st_uid == *owner : info.st_uid == uid_ || (info.st_uid == 0 && info.st_nlink == 1));
    if (taken) return fd.release();
    const fs::path file = path_ / name;
    try {
      const std::string what = S_ISLNK(info.st_mode)  ? std::string("a link")
                               : !S_ISREG(info.st_mode) ? std::string("no regular file")
                                                        : "uid " + std::to_string(info.st_uid) + "'s file with " +
                                                              std::to_string(info.st_nlink) + " name(s)";
      link_walk::tell_refusal("[files] refused to append to " + file.string() + ": it is " + what +
                              ", no file of its folder's owner, and a run as root appends to nothing else");
    } catch (...) {
    }
    errno = LINK_REFUSED;
    return -1;
  }
}

int OpenFolder::open_to_read(const std::string& name, RefusedSecondName refused) const noexcept {
  if (fd_ < 0) {
    errno = error_;
    return -1;
  }
  // Only a regular file is opened: opening a device may act on it.
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(info.st_mode)) return not_a_file(info);
  // The name may be swapped after the look above: O_NONBLOCK keeps a pipe from holding up the
  // open, and O_NOCTTY keeps a terminal from becoming the controlling one.
  Descriptor fd(::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd || ::fstat(fd.get(), &info) != 0) return -1;
  // This second check is on the descriptor itself, so it holds for the file that will really be
  // read.
  if (!S_ISREG(info.st_mode)) return not_a_file(info);
  if (refuses_second_name(name, info, refused)) {
    errno = LINK_REFUSED;
    return -1;
  }
  return fd.release();
}

bool OpenFolder::refuses_second_name(const std::string& name, const struct stat& file,
                                     RefusedSecondName refused) const noexcept {
  // In a folder of uid 1000, that user's file with two names passes, while root's file with two
  // names is refused. A match on uid 0 is not enough: in a folder of root's where roots_alone_ is
  // false, root's own file with two names is refused too.
  if (!runs_as_root() || roots_alone_ || S_ISDIR(file.st_mode) || file.st_nlink <= 1 ||
      (file.st_uid == uid_ && file.st_uid != 0))
    return false;
  try {
    link_walk::tell_refusal("[files] refused " + (path_ / name).string() + ": it is uid " +
                            std::to_string(file.st_uid) + "'s file with " + std::to_string(file.st_nlink) +
                            " names, no file of its folder's owner, and a run as root " +
                            (refused == RefusedSecondName::replaced
                                 ? "neither reads it nor keeps it (a save puts a new file of the folder's owner in "
                                   "its place)"
                                 : "does not read it"));
  } catch (...) {
  }
  return true;
}

bool OpenFolder::is_at(const fs::path& path) const {
  const OpenFolder now(path);
  struct stat here {};
  struct stat there {};
  // Device and inode together identify a folder. Both are held open during the comparison, so
  // neither inode number can be reused meanwhile.
  return fd_ >= 0 && now.is_open() && ::fstat(fd_, &here) == 0 && ::fstat(now.fd_, &there) == 0 &&
         here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

void OpenFolder::give_owner(int fd) const noexcept { give(fd, uid_, gid_); }

std::vector<std::string> OpenFolder::entries() const { return names(false); }

std::vector<std::string> OpenFolder::regular_files() const { return names(true); }

std::vector<std::string> OpenFolder::names(bool regular_only) const {
  std::vector<std::string> names;
  // Opening "." gives the listing a read position of its own, and closedir then leaves fd_ open. A
  // folder held without read permission fails here and lists as empty.
  Descriptor listed(fd_ >= 0 ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  DIR* const folder = listed ? ::fdopendir(listed.get()) : nullptr;
  if (!folder) return names;
  listed.release();  // the listing owns it now
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // Some file systems do not report a type; only for those is the entry looked up, without
    // following a link.
    const bool taken = !regular_only || entry->d_type == DT_REG ||
                       (entry->d_type == DT_UNKNOWN &&
                        ::fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode));
    if (taken) names.emplace_back(name);
  }
  ::closedir(folder);
  return names;
}

bool OpenFolder::create_folder(const std::string& name) const noexcept {
  if (fd_ < 0) {
    errno = error_;
    return false;
  }
  return make_folder(fd_, name);
}

// On a closed folder errno is EBADF here, not the kept error, so check is_open() first where the
// reason matters.
bool OpenFolder::remove(const std::string& name) const noexcept { return ::unlinkat(fd_, name.c_str(), 0) == 0; }

// An existing file at `to` is replaced in one step, which lets a caller swap in a finished file.
bool OpenFolder::rename(const std::string& name, const std::string& to) const noexcept {
  return ::renameat(fd_, name.c_str(), fd_, to.c_str()) == 0;
}

bool OpenFolder::remove_tree(const std::string& name) const noexcept {
  // Trying unlink first removes files and links without asking for their type. Linux answers
  // EISDIR for a folder, and only then is it entered.
  if (::unlinkat(fd_, name.c_str(), 0) == 0) return true;
  if (errno != EISDIR) return false;
  try {
    // This constructor does not follow a link, so one swapped in after the unlink attempt is not
    // entered.
    const OpenFolder inner(*this, name);
    if (!inner.is_open()) return false;
    // The names are gathered before the first removal, so deleting does not disturb the listing.
    // The first failure ends the work, leaving the remaining entries in place.
    for (const std::string& entry : inner.entries())
      if (!inner.remove_tree(entry)) return false;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  // Only an empty folder can be removed so; an entry added meanwhile makes this fail.
  return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

ReachedName::ReachedName(const fs::path& target) {
  link_walk::Walk walk;
  link_walk::Reached reached;
  take(link_walk::reach(AT_FDCWD, target, walk, fs::path(), reached), reached, target);
}

ReachedName::ReachedName(const OpenFolder& from, const std::string& entry) {
  link_walk::Walk walk;
  link_walk::Reached reached;
  // With `from` closed the walk is skipped, and take() finds this error in errno.
  errno = from.error_;
  const bool was_reached = from.is_open() && link_walk::reach(from.fd_, entry, walk, from.path_, reached);
  take(was_reached, reached, from.path_ / entry);
}

void ReachedName::take(bool was_reached, link_walk::Reached& reached, const fs::path& asked) {
  // Only passed through to the name, as a plain open passes it: search permission is enough.
  folder.hold(was_reached ? link_walk::opened_to_reach_names(reached.folder.get()).release() : -1);
  if (!folder.is_open()) {
    // Nothing was reached, so the fields describe the path as asked, for use in messages.
    folder.path_ = folder_of(asked);
    name = asked.filename().string();
    path = asked;
    return;
  }
  // The parent is taken before `shown` is moved away below. The paths have their links replaced,
  // so they may differ from what was asked.
  folder.path_ = reached.shown.parent_path();
  name = std::move(reached.name);
  path = std::move(reached.shown);
  link_owner = reached.link_owner;
}

int ReachedName::open_to_read(RefusedSecondName refused) const noexcept {
  Descriptor fd(folder.open_to_read(name, refused));
  struct stat info {};
  // The owner check needs the fstat result, and it judges the opened file, not whatever has the
  // name by now.
  if (!fd || ::fstat(fd.get(), &info) != 0 || !still_the_link_owners(*this, info)) return -1;
  return fd.release();
}

OpenFolder ReachedName::open_folder() const {
  OpenFolder opened(folder, name);
  struct stat info {};
  if (opened.is_open() && ::fstat(opened.fd_, &info) == 0 && !still_the_link_owners(*this, info)) {
    ::close(std::exchange(opened.fd_, -1));
    // hold() had already accepted this folder, so the refusal has to close it and set the error by
    // hand.
    opened.error_ = LINK_REFUSED;
  }
  return opened;
}

int open_to_read(const fs::path& path, RefusedSecondName refused) noexcept {
  try {
    return ReachedName(path).open_to_read(refused);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

int open_users_own_to_read(const fs::path& path, uid_t owner, const std::string& lead) noexcept {
  try {
    Descriptor fd(ReachedName(path).open_to_read());
    struct stat info {};
    std::string why;
    if (fd && ::fstat(fd.get(), &info) == 0) {
      // Unlike the checks for root elsewhere, this one binds every process: for owner 1000, a file
      // of uid 1000 with two names is refused even in that user's own run.
      if (info.st_uid == owner && info.st_nlink == 1) return fd.release();
      why = "it is uid " + std::to_string(info.st_uid) + "'s file with " + std::to_string(info.st_nlink) + " name(s)";
    } else {
      // Reached when the open failed or when fstat did; errno is saved before the text is built.
      const int error = errno;
      // Nothing stands there; or a refused link or second name, told already.
      if (error == ENOENT || error == ENOTDIR || error == LINK_REFUSED || error == ENOMEM) return -1;
      why = error == EISDIR   ? std::string("it is a folder")
            : error == EINVAL ? std::string("it is no regular file (a pipe, a socket or a device)")
                              : "it cannot be opened (" + std::generic_category().message(error) + ")";
    }
    link_walk::tell_refusal(lead + " " + path.string() + ": " + why + ", not a file of uid " + std::to_string(owner) +
                            "'s own with one name");
    // Whatever was told here ends as LINK_REFUSED, so a folder gives that and not EISDIR.
    errno = LINK_REFUSED;
    return -1;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
}

bool create_owned_directories(const fs::path& folder, std::error_code& error) noexcept {
  error.clear();
  // Reads errno when called, so it must directly follow the step that failed.
  const auto failed = [&error] {
    error = std::error_code(errno, std::generic_category());
    return false;
  };
  try {
    // An empty path makes nothing and is no error: `error` stays clear.
    if (folder.empty()) return false;
    link_walk::Walk walk;
    fs::path shown;
    Descriptor current = link_walk::start_of(AT_FDCWD, folder);
    if (!current) return failed();
    if (folder.is_absolute()) shown = folder.root_path();
    bool created = false;
    for (const fs::path& part : folder.relative_path()) {
      const std::string name = part.string();
      // Skipped before `created` is reset: the empty part after a trailing slash must not hide
      // that "b" in "a/b/" was made.
      if (name.empty() || name == ".") continue;
      // Reset for each part, so the result speaks for the last one: with only "a" present, "a/b/c"
      // gives true; with all three present it gives false.
      created = false;
      Descriptor next = link_walk::step_into(current.get(), name, walk, shown);
      struct stat info {};
      // Missing (a link to nothing is not missing: nothing is made at its end).
      if (!next && errno == ENOENT && ::fstatat(current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
          errno == ENOENT) {
        created = make_folder(current.get(), name);
        // Made meanwhile by another writer: as good as made here.
        if (!created && errno != EEXIST) return failed();
        // A folder just made is entered like any other, so whatever stands at the name by now is
        // judged by the walk.
        next = link_walk::step_into(current.get(), name, walk, shown);
      }
      if (!next) return failed();
      // The next part is looked up in the folder just entered, not through the path from its
      // start.
      current = std::move(next);
    }
    return created;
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

void copy_to_new_file(const fs::path& source, const fs::path& copy, CopyOwner owner, RefusedSecondName refused) {
  // Both temporaries live until the inner call returns, so the two folders stay open for the whole
  // copy.
  copy_to_new_file(ReachedName(source), OpenFolder(folder_of(copy)), copy.filename().string(), owner, refused);
}

void copy_to_new_file(const fs::path& source, const OpenFolder& folder, const std::string& name, CopyOwner owner,
                      RefusedSecondName refused) {
  copy_to_new_file(ReachedName(source), folder, name, owner, refused);
}

void copy_to_new_file(const ReachedName& source, const OpenFolder& folder, const std::string& name, CopyOwner owner,
                      RefusedSecondName refused) {
  const Descriptor from(source.open_to_read(refused));
  if (!from) {
    // Saved before the message is built, as that may change errno.
    const int error = errno;
    fail(error == LINK_REFUSED ? "will not copy what a run as root may not hand on (a link to what its owner does not "
                                 "own, or a second name of a file not its folder owner's)"
         : error == EINVAL || error == EISDIR ? "will not copy what is not a regular file"
                                              : "cannot open",
         source.path, error);
  }
  struct stat original {};
  // Mode, times and owner come from the descriptor the bytes are read from, so they belong to the
  // same file.
  if (::fstat(from.get(), &original) != 0) fail("cannot read", source.path, errno);

  // Private while it is written, and under root its owner's before a byte is in it: nobody who may
  // not read the file copied ever holds the copy.
  const Descriptor to(owner == CopyOwner::folder
                          ? folder.create_file(name, O_WRONLY, 0600)
                          : folder.create_file(name, O_WRONLY, 0600, original.st_uid, original.st_gid));
  const fs::path copy = folder.path() / name;
  if (!to) fail("cannot create", copy, errno);
  // Taken before the first read, which may itself move the access time.
  const timespec times[2] = {original.st_atim, original.st_mtim};
  // The order matters: the copy stays at 0600 until its bytes are complete, and the times come
  // last because writing would change them. The mask drops the set-id and sticky bits, so 04755
  // becomes 0755.
  const bool copied = copy_bytes(from.get(), to.get()) && ::fchmod(to.get(), original.st_mode & 0777) == 0 &&
                      ::futimens(to.get(), times) == 0;
  if (!copied) {
    const int error = errno;
    // Removing the partial copy also frees the name, which a new attempt needs, since create_file
    // accepts no existing file.
    folder.remove(name);
    fail("cannot copy to", copy, error);
  }
}

}  // namespace brilvane
