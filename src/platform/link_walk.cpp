#include "platform/link_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "platform/owned_files.h"

namespace brilvane::link_walk {
namespace {

namespace fs = std::filesystem;

// The kernel's own limit on the links one path may pass through.
constexpr int MAX_LINKS_FOLLOWED = 40;

struct Refusals {
  std::mutex lock;
  std::set<std::string> told;       // each refusal's line, told once
  std::vector<std::string> lines;   // the same in the order told, for a listener set later
  RefusedLinkListener listener;
};

thread_local unsigned long refusals_met = 0;

Refusals& refusals() {
  static Refusals* const all = new Refusals;  // never destroyed: a thread may refuse at the exit
  return *all;
}

void refuse_link(const fs::path& link, const fs::path& leads_to, uid_t owner) {
  tell_refusal("[files] refused the link " + link.string() + " -> " + leads_to.string() + ": it is uid " +
               std::to_string(owner) +
               "'s, who does not own what it leads to, and a run as root reads and writes nothing through it");
  errno = LINK_REFUSED;
}

// The rule's question: must the link `link`, which stands in the folder `folder`, lead to what its
// owner owns?
bool is_judged(const Walk& walk, int folder, const struct stat& link) {
  if (!walk.judged || link.st_uid == 0) return false;
  struct stat info {};
  return ::fstat(folder, &info) != 0 || !is_roots_alone(info);
}

// The link `name` in `folder` and what it says (one more link followed); false with errno set.
bool read_link(int folder, const std::string& name, Walk& walk, struct stat& link, std::string& text) {
  if (walk.links_left-- <= 0) {
    errno = ELOOP;
    return false;
  }
  if (::fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(link.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  std::string read(static_cast<size_t>(link.st_size > 0 ? link.st_size : 255) + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlinkat(folder, name.c_str(), read.data(), read.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) < read.size()) {
      read.resize(static_cast<size_t>(length));
      break;
    }
    read.resize(read.size() * 2);  // grown since its size was read
  }
  if (read.empty()) {
    errno = ENOENT;
    return false;
  }
  text = std::move(read);
  return true;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void Descriptor::close() noexcept {
  const int kept = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  errno = kept;
}

Walk::Walk() : links_left(MAX_LINKS_FOLLOWED), judged(::geteuid() == 0) {}

void tell_refusal(const std::string& line) noexcept {
  // Written straight to standard error, so the window's capture of std::cerr does not make it a
  // second debug line beside the one the listener gives.
  const int kept = errno;
  ++refusals_met;
  try {
    Refusals& all = refusals();
    std::lock_guard guard(all.lock);
    if (all.told.insert(line).second) {
      ::dprintf(STDERR_FILENO, "%s\n", line.c_str());
      all.lines.push_back(line);
      if (all.listener) all.listener(line);
    }
  } catch (...) {
    // Not told is all a failure here costs: the refusal itself stands.
  }
  errno = kept;
}

Descriptor start_of(int at, const fs::path& path) {
  if (path.is_absolute()) return Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at == AT_FDCWD) return Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return Descriptor(::fcntl(at, F_DUPFD_CLOEXEC, 0));
}

Descriptor step_into(int folder, const std::string& name, Walk& walk, fs::path& shown) {
  // A folder is opened as it stands; only where that fails for a link is the link read.
  Descriptor next(::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (next || (errno != ENOTDIR && errno != ELOOP)) {
    if (next) shown /= name;
    return next;
  }
  struct stat link {};
  std::string text;
  if (!read_link(folder, name, walk, link, text)) return {};
  fs::path end = shown;
  Descriptor reached = walk_to_folder(folder, text, walk, end);
  if (!reached) return {};
  struct stat info {};
  if (is_judged(walk, folder, link) && (::fstat(reached.get(), &info) != 0 || info.st_uid != link.st_uid)) {
    refuse_link(shown / name, end, link.st_uid);
    return {};
  }
  shown = std::move(end);
  return reached;
}

Descriptor walk_to_folder(int at, const fs::path& path, Walk& walk, fs::path& shown) {
  Descriptor folder = start_of(at, path);
  if (path.is_absolute()) shown = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    if (!folder) break;
    if (name.empty() || name == ".") continue;
    folder = step_into(folder.get(), name, walk, shown);
  }
  return folder;
}

bool reach(int at, const fs::path& path, Walk& walk, const fs::path& base, Reached& out) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return false;
  }
  fs::path shown = base;
  Descriptor folder = walk_to_folder(at, path.parent_path(), walk, shown);
  if (!folder) return false;
  struct stat link {};
  const bool stands = ::fstatat(folder.get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0;
  if (!stands && errno != ENOENT) return false;
  if (!stands || !S_ISLNK(link.st_mode)) {
    out = {std::move(folder), name, shown / name, std::nullopt};
    return true;
  }
  std::string text;
  Reached end;
  if (!read_link(folder.get(), name, walk, link, text) || !reach(folder.get(), text, walk, shown, end)) return false;
  if (is_judged(walk, folder.get(), link)) {
    // What stands at the end, or the folder a missing end would be made in.
    struct stat there {};
    const bool end_stands = ::fstatat(end.folder.get(), end.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (!end_stands && (errno != ENOENT || ::fstat(end.folder.get(), &there) != 0)) return false;
    if (there.st_uid != link.st_uid) {
      refuse_link(shown / name, end.shown, link.st_uid);
      return false;
    }
    end.link_owner = link.st_uid;
  }
  out = std::move(end);
  return true;
}

Descriptor opened_for_use(int reached) {
  return Descriptor(::openat(reached, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

Descriptor opened_to_reach_names(int reached) {
  Descriptor opened = opened_for_use(reached);
  if (opened || errno != EACCES) return opened;
  return Descriptor(::fcntl(reached, F_DUPFD_CLOEXEC, 0));
}

bool is_roots_alone(const struct stat& folder) {
  return folder.st_uid == 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace brilvane::link_walk

namespace brilvane {

void tell_refusal(const std::string& line) noexcept { link_walk::tell_refusal(line); }

unsigned long refusals_met_on_this_thread() noexcept { return link_walk::refusals_met; }

void set_refused_link_listener(RefusedLinkListener listener) {
  link_walk::Refusals& all = link_walk::refusals();
  std::lock_guard guard(all.lock);
  all.listener = std::move(listener);
  if (all.listener)
    for (const std::string& line : all.lines) all.listener(line);
}

}  // namespace brilvane
