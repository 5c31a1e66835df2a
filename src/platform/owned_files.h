#pragma once
// Files and folders that a run as root (the program started under sudo) creates in a user's
// folders belong to the owner of the folder they are created in, as they would had the user's own
// run made them: a log folder or state file left to root would stop the user's next run from
// writing there. The owner is given only through the descriptor of what was just created, which
// was created exclusively and never through a link, so a link that the folder's owner swaps in
// meanwhile can never hand over another file. A process that is not root changes no owner; where
// a file system refuses the change (root squashed on a network share), things stay as made.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace brilvane {

// A folder held open: what is created in it, and the owner it is given, belong to that one folder
// whatever is renamed over its name meanwhile. Not thread-safe: one owner.
class OpenFolder {
 public:
  // Opens `folder` (links on the way are followed; the empty path is the working folder). A
  // failure leaves it closed, with the error kept.
  explicit OpenFolder(const std::filesystem::path& folder);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int error() const { return error_; }  // why it could not be opened
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Creates the file `name` in this folder and opens it with `flags` (O_CREAT, O_EXCL, O_NOFOLLOW
  // and O_CLOEXEC added: nothing may stand there yet, a link included). Under root it takes the
  // folder's owner and group. The descriptor, or -1 with errno set.
  int create_file(const std::string& name, int flags, mode_t mode) const noexcept;
  // The same, the new file taking the owner `uid` and group `gid` under root instead.
  int create_file(const std::string& name, int flags, mode_t mode, uid_t uid, gid_t gid) const noexcept;

  // Gives `fd`, a file or folder this process has just created in this folder, the folder's owner
  // and group when this process runs as root and they differ.
  void give_owner(int fd) const noexcept;

 private:
  // Gives `fd` the owner `uid` and group `gid` under root where they differ.
  static void give(int fd, uid_t uid, gid_t gid) noexcept;

  std::filesystem::path path_;
  int fd_ = -1;
  int error_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// As std::filesystem::create_directories: creates `folder` and every missing folder above it; each
// one created takes the owner and group of the folder it is created in (under root). True when
// `folder` itself was created.
bool create_owned_directories(const std::filesystem::path& folder);  // throws filesystem_error
bool create_owned_directories(const std::filesystem::path& folder, std::error_code& error) noexcept;

// OpenFolder(path's folder).create_file(path's name, flags, mode). Never throws.
int create_owned_file(const std::filesystem::path& path, int flags, mode_t mode) noexcept;

// Whose a copy made under root is.
enum class CopyOwner {
  source,  // the copied file's owner and group: a copy is never readable to more users than the file
  folder,  // the owner and group of the copy's folder, as for anything else created there
};

// Copies the regular file `source` (its links followed) to `copy`, where nothing may stand yet (a
// link included): its bytes, modification time and permissions (set-id bits aside), and under root
// the owner `owner` names, all given through the copy's descriptor. A copy that fails part-way is
// removed. Throws std::filesystem::filesystem_error (file_exists when `copy` is taken).
void copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& copy, CopyOwner owner);

}  // namespace brilvane
