#pragma once
// Files and folders that a run as root (the program started under sudo) creates in a user's
// folders belong to the owner of the folder they are created in, as they would had the user's own
// run made them: a log folder or state file left to root would stop the user's next run from
// writing there. The owner is given only through the descriptor of what was just created, which
// was created exclusively and never through a link, so a link that the folder's owner swaps in
// meanwhile can never hand over another file. A process that is not root changes no owner; where
// a file system refuses the change (root squashed on a network share), things stay as made.
//
// Links under root. The folders such a run writes in are the user's, and so are the links in
// them: a link the user made to a file of root's would have root write, append, create or delete
// there, or read it and hand its bytes to the user in a copy. So every path the program writes
// through, and every file whose bytes it hands on, is walked here, one name at a time, each folder
// held open and each link read and judged before it is followed; nothing is then reached again by
// its path (the walk is platform/link_walk's). The rule, as the kernel's
// protected_symlinks keeps it in shared folders:
// - a process that is not root follows every link (the kernel's permissions bind it already);
// - under root (effective uid 0) a link is followed as it stands where root made it (the link is
//   root's) or where only root may have put it (its folder is root's and no group or other may
//   write there); any other link, in a user's folder or in a shared one such as /tmp, is followed
//   only when the link's owner owns what it leads to: the file or folder at its end or, where
//   nothing stands there yet, the folder its last name would be made in. The user's own dotfile
//   link to the user's own file keeps working; a link to a file or folder of root's, or to a
//   missing name in one of root's folders, is refused.
//
// Second names under root. Where the kernel's protected_hardlinks is off, a user may give any file
// a second name in their own folder, a file of root's included: a name in such a folder says
// nothing of whose the file is. So, in a folder that is not root's alone, a file with more than one
// name is read, copied or kept as it stands only where it is that folder's owner's (that owner not
// root); any other is refused: it is not read, and a save puts a new file of the folder's owner in
// its place, leaving the file at its other names as it was.
// A refusal fails with errno LINK_REFUSED, leaves everything as it was and is told once a run (each
// refusal's line once): on standard error and to the refusal listener (the window's log).
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace brilvane {

namespace link_walk {
struct Reached;
}

// The error a refused link (or a refused file to append to) fails with.
inline constexpr int LINK_REFUSED = EPERM;

// Receives each refusal's line once. Called on the thread that met the refusal, with the refusal
// lock held (so once it is replaced, no call is still running): it may only hand the line on (queue
// it), never write a file or wait. Setting a listener hands it the lines told before; none (an
// empty function) stops the calls.
using RefusedLinkListener = std::function<void(const std::string& line)>;
void set_refused_link_listener(RefusedLinkListener listener);

// Tells `line` once a run as a refusal is told: on standard error and to the refusal listener.
void tell_refusal(const std::string& line) noexcept;

// How many refusals this thread has met so far, each counted whether or not its line was told
// before: where a step fails with LINK_REFUSED, which is also the system's own EPERM, a refusal is
// what failed it when this grew meanwhile.
unsigned long refusals_met_on_this_thread() noexcept;

// What a run as root does instead with a second name it refuses, said at the end of the refusal.
// Every reader and writer of one file says it alike, so the file's refusal is told once.
enum class RefusedSecondName {
  unread,    // a file the run only reads: it is not read
  replaced,  // a file the run saves too: it is neither read nor kept, and a save puts a new file in its place
};

// A folder held open: what is created in it, and the owner it is given, belong to that one folder
// whatever is renamed over its name meanwhile. Not thread-safe: one owner.
class OpenFolder {
 public:
  // Opens `folder`, its links followed under the rule above (the empty path is the working
  // folder). A failure leaves it closed, with the error kept (LINK_REFUSED for a refused link).
  explicit OpenFolder(const std::filesystem::path& folder);
  // Opens the folder `name` in `parent`; a link at that name is never followed.
  OpenFolder(const OpenFolder& parent, const std::string& name);
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&&) = delete;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int error() const { return error_; }  // why it could not be opened
  int fd() const { return fd_; }
  // The path it was reached by, each link on the way replaced by what it names.
  const std::filesystem::path& path() const { return path_; }
  // True while `path` (its links followed under the rule) still leads to this very folder: work
  // that ends here long after the folder was opened tells the user where it ended only so.
  bool is_at(const std::filesystem::path& path) const;

  // Creates the file `name` in this folder and opens it with `flags` (O_CREAT, O_EXCL, O_NOFOLLOW
  // and O_CLOEXEC added: nothing may stand there yet, a link included). Under root it takes the
  // folder's owner and group. The descriptor, or -1 with errno set.
  int create_file(const std::string& name, int flags, mode_t mode) const noexcept;
  // The same, the new file taking the owner `uid` and group `gid` under root instead.
  int create_file(const std::string& name, int flags, mode_t mode, uid_t uid, gid_t gid) const noexcept;

  // Opens the file `name` in this folder to append to it (write only), creating it as create_file
  // does where nothing stands there. A link at the name is never followed. Under root a file that
  // stood there already is taken only when it is a regular file of `owner` (the owner of the link
  // that led to this name, see reach_name) or, without one, of this folder's owner or of root
  // with no second name (a hard link to a file of root's elsewhere has two); anything else is
  // refused (told once, LINK_REFUSED). The descriptor, or -1 with errno set.
  int open_to_append(const std::string& name, mode_t mode, std::optional<uid_t> owner = {}) const noexcept;

  // Opens the regular file `name` in this folder to read (a link at the name is never followed,
  // and a pipe put there never holds it up). Under root, a second name refused by the rule above is
  // told once, ending as `refused` says. The descriptor, or -1 with errno set: ELOOP for a link,
  // EISDIR for a folder, EINVAL for anything else that is no regular file, LINK_REFUSED for a refusal.
  int open_to_read(const std::string& name, RefusedSecondName refused = RefusedSecondName::unread) const noexcept;
  // Whether the file `file`, standing at `name` in this folder, is a second name that a run as root
  // may neither take as it stands nor keep (the rule above); told once where it is, ending as
  // `refused` says. Never for a process that is not root.
  bool refuses_second_name(const std::string& name, const struct stat& file,
                           RefusedSecondName refused) const noexcept;

  // Gives `fd`, a file or folder this process has just created in this folder, the folder's owner
  // and group when this process runs as root and they differ.
  void give_owner(int fd) const noexcept;

  // The names in this folder ("." and ".." aside), or those of its regular files only (links,
  // folders and the rest left out), in no particular order; empty when it cannot be listed.
  std::vector<std::string> entries() const;
  std::vector<std::string> regular_files() const;
  // Creates the folder `name` here, as create_owned_directories does; false with errno set
  // (EEXIST where something stands at the name).
  bool create_folder(const std::string& name) const noexcept;
  // Removes the entry `name` (not a folder) from this folder, or renames it to `to` in it; false
  // with errno set on failure.
  bool remove(const std::string& name) const noexcept;
  bool rename(const std::string& name, const std::string& to) const noexcept;
  // Removes the entry `name` and, where it is a folder, all it holds; a link is removed, never
  // followed. False with errno set where something could not be removed.
  bool remove_tree(const std::string& name) const noexcept;

 private:
  friend struct ReachedName;
  OpenFolder() = default;
  // Takes the folder descriptor `fd` (-1: keeps errno as the error).
  void hold(int fd) noexcept;
  std::vector<std::string> names(bool regular_only) const;

  std::filesystem::path path_;
  int fd_ = -1;
  int error_ = 0;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool roots_alone_ = false;
};

// The last name of a path, reached under the rule: the folder it stands in, held open, and the
// name there, which is no link (the links at it followed) or where nothing stands yet. What is
// written at the name is written in that folder whatever is renamed over the path meanwhile, and
// what is read there is what the rule lets a run as root hand on. As for a plain open, each folder
// on the way needs only search permission: one this process may not read is held unread (it
// lists nothing, and is not synced).
struct ReachedName {
  // Reaches `path`'s last name (a path ending in a folder's separator, "." or ".." names no file:
  // EISDIR). A failure leaves `folder` closed with the error kept.
  explicit ReachedName(const std::filesystem::path& path);
  // Reaches the entry `name` of `folder`, a link at it followed under the rule.
  ReachedName(const OpenFolder& folder, const std::string& name);

  // Opens the regular file at the name to read, as OpenFolder::open_to_read does. Under root, one
  // reached through a judged link must still be that link's owner's (else refused, told once).
  // The descriptor, or -1 with errno set: the folder's error where the name was not reached (an
  // ENOENT where a folder on the way is missing), EISDIR for a folder, EINVAL for anything else
  // that is no regular file, LINK_REFUSED for a refusal.
  int open_to_read(RefusedSecondName refused = RefusedSecondName::unread) const noexcept;
  // Opens the folder at the name, as open_to_read opens a file; closed with the error kept where
  // none stands there (ENOTDIR for anything that is no folder) or it is refused.
  OpenFolder open_folder() const;

  OpenFolder folder;
  std::string name;
  std::filesystem::path path;  // `folder.path() / name`
  // Under root, the owner of the link the name was reached through, when the rule judged it: what
  // stands at the name must be theirs.
  std::optional<uid_t> link_owner;

 private:
  void take(bool was_reached, link_walk::Reached& reached, const std::filesystem::path& asked);
};

// Opens the regular file `path` to read, as ReachedName(path).open_to_read(refused). Every file
// whose bytes go anywhere (a copy, a backup, a kept-aside file, a report, a reset from the shipped
// files, the settings read) is opened so. Never throws.
int open_to_read(const std::filesystem::path& path, RefusedSecondName refused = RefusedSecondName::unread) noexcept;

// Opens the regular file `path` to read, as open_to_read(path) does, where it is the user `owner`'s
// own: a file of theirs with one name. Anything else that stands there (a pipe, a folder, a file of
// another's, one behind a refused link) is refused: told once, as "<lead> <path>: <why>" where no
// refused link or second name told it already, and -1 with errno LINK_REFUSED. Where nothing stands
// there (a folder on the way missing, or no folder), -1 with errno ENOENT or ENOTDIR, untold. Never
// waits on a pipe. For what goes to a peer only that user may have chosen. Never throws.
int open_users_own_to_read(const std::filesystem::path& path, uid_t owner, const std::string& lead) noexcept;

// As std::filesystem::create_directories: creates `folder` and every missing folder above it,
// links on the way followed under the rule; each one created takes the owner and group of the
// folder it is created in (under root). True when `folder` itself was created.
bool create_owned_directories(const std::filesystem::path& folder);  // throws filesystem_error
bool create_owned_directories(const std::filesystem::path& folder, std::error_code& error) noexcept;

// OpenFolder(path's folder).create_file(path's name, flags, mode). Never throws.
int create_owned_file(const std::filesystem::path& path, int flags, mode_t mode) noexcept;

// Whose a copy made under root is.
enum class CopyOwner {
  source,  // the copied file's owner and group: a copy is never readable to more users than the file
  folder,  // the owner and group of the copy's folder, as for anything else created there
};

// Copies the regular file `source` (opened as open_to_read opens it: its links followed under the
// rule, so a run as root copies nothing a link leads to that the link's owner does not own, and a
// second name is refused as `refused` says) to `copy`, where nothing may stand yet (a link
// included): its bytes, modification time and permissions (set-id bits aside), and under root the
// owner `owner` names, all given through the copy's descriptor. A copy that fails part-way is
// removed; a refused source makes no copy. Throws std::filesystem::filesystem_error (file_exists
// when `copy` is taken, LINK_REFUSED for a refusal).
void copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& copy, CopyOwner owner,
                      RefusedSecondName refused = RefusedSecondName::unread);
// The same for the copy `name` in `folder`, held open, and for a source already reached.
void copy_to_new_file(const std::filesystem::path& source, const OpenFolder& folder, const std::string& name,
                      CopyOwner owner, RefusedSecondName refused = RefusedSecondName::unread);
void copy_to_new_file(const ReachedName& source, const OpenFolder& folder, const std::string& name, CopyOwner owner,
                      RefusedSecondName refused = RefusedSecondName::unread);

}  // namespace brilvane
