#pragma once
// The walk behind platform/owned_files.h: a path reached one name at a time, each folder held open
// (an O_PATH descriptor) and each link read and judged by the rule for links under root before it
// is followed (the rule is stated in owned_files.h). Only owned_files uses it. Any thread; the
// told refusals are shared under one lock.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace brilvane::link_walk {

// A descriptor closed at the end of its scope, keeping errno as it was.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void close() noexcept;
  int fd_ = -1;
};

// One walk's state: the links it may still follow (the kernel's limit for one path), and whether
// its links are judged (under root).
struct Walk {
  Walk();
  int links_left;
  bool judged;
};

// Where a walk of `path` starts: the root for an absolute path, else the folder `at` (AT_FDCWD:
// the working folder).
Descriptor start_of(int at, const std::filesystem::path& path);

// Steps from `folder` (reached as `shown`) into its folder `name`, a link there followed under the
// rule; `shown` becomes the path of the folder stepped into. None (errno set, LINK_REFUSED for a
// refused link) on failure.
Descriptor step_into(int folder, const std::string& name, Walk& walk, std::filesystem::path& shown);

// Walks to the folder `path` (relative to `at`, reached as `shown`), every link on the way
// followed under the rule; `shown` becomes its path.
Descriptor walk_to_folder(int at, const std::filesystem::path& path, Walk& walk, std::filesystem::path& shown);

// The last name of a path, reached: its folder, the name there (no link, or nothing yet), the path
// it was reached by, and the owner of a judged link that led to it.
struct Reached {
  Descriptor folder;
  std::string name;
  std::filesystem::path shown;
  std::optional<uid_t> link_owner;
};

// Reaches the last name of `path` (relative to `at`, reached as `base`), following the links at
// it under the rule; false with errno set (EISDIR for a path naming no file).
bool reach(int at, const std::filesystem::path& path, Walk& walk, const std::filesystem::path& base, Reached& out);

// The folder reached as `reached` opened for use: listed, synced and chowned through.
Descriptor opened_for_use(int reached);

// The folder reached as `reached` opened for use, to reach the names in it: where this process may
// pass through it but not read it (search permission only, as mode 0711 gives), it is held as it
// was reached, an O_PATH descriptor, through which what stands in it is opened as a plain open
// would open it (and which lists nothing).
Descriptor opened_to_reach_names(int reached);

// Whether the folder `folder` is root's alone: root's, and writable by neither its group nor
// others, so only root may have put a name there.
bool is_roots_alone(const struct stat& folder);

// Tells the refusal `line` once a run: on standard error and to the refusal listener.
void tell_refusal(const std::string& line) noexcept;

}  // namespace brilvane::link_walk
