#pragma once
// A run as root among a user's files, the way `sudo -E` leaves HOME: a folder of the user's (the
// unprivileged user "nobody" under root) in which the user makes links, and beside it a folder of
// root's alone (0700) with a file of root's (0600) that such a link may lead to. `roots_state()`
// records everything under root's folder (names, bytes, owners, modes) so a test can tell that
// nothing of it changed, and `heard` collects the refusals told while the fixture lives. For tests
// that run as root: only a run as root judges links.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/owned_files.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"

namespace brilvane::test {

class UsersLinks {
 public:
  UsersLinks() {
    std::filesystem::permissions(roots_.path(), std::filesystem::perms::owner_all);
    write_bytes(secret, "root's");
    std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    give_to_user(home_.path());
    set_refused_link_listener([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      heard_.push_back(line);
    });
    std::lock_guard lock(mutex_);
    heard_.clear();  // what earlier tests met, handed to every new listener
  }
  ~UsersLinks() { set_refused_link_listener({}); }
  UsersLinks(const UsersLinks&) = delete;
  UsersLinks& operator=(const UsersLinks&) = delete;

  const std::filesystem::path& home() const { return home_.path(); }
  const std::filesystem::path& roots() const { return roots_.path(); }

  // Makes `path` (a file or folder) the user's.
  void give_to_user(const std::filesystem::path& path) const {
    if (::lchown(path.c_str(), user.uid, user.gid) != 0) throw std::runtime_error("cannot chown " + path.string());
  }
  // The user's folder `path` inside home(), with the folders above it up to home() made the
  // user's too. A path outside home() is refused: the climb would hand the user /tmp and /.
  void make_users_folder(const std::filesystem::path& path) const {
    const std::filesystem::path inside = path.lexically_relative(home());
    if (inside.empty() || *inside.begin() == "..") throw std::runtime_error("not in the user's folder: " + path.string());
    std::filesystem::create_directories(path);
    for (std::filesystem::path at = path; at != home() && at.has_relative_path(); at = at.parent_path()) give_to_user(at);
  }
  // A link of the user's at `at` inside home() (its folder made first, as the user's) that says
  // `target`.
  void user_link(const std::filesystem::path& target, const std::filesystem::path& at) const {
    make_users_folder(at.parent_path());
    std::filesystem::create_symlink(target, at);
    give_to_user(at);
  }
  // A file of the user's with `bytes`.
  void users_file(const std::filesystem::path& path, std::string_view bytes) const {
    make_users_folder(path.parent_path());
    write_bytes(path, bytes);
    give_to_user(path);
  }

  // Every entry under roots() as "name owner mode bytes", one line each, sorted.
  std::string roots_state() const {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(roots())) {
      struct stat info {};
      ::lstat(entry.path().c_str(), &info);
      lines.push_back(entry.path().lexically_relative(roots()).string() + " " + std::to_string(info.st_uid) + " " +
                      std::to_string(info.st_mode & 07777) + " " +
                      (S_ISREG(info.st_mode) ? read_bytes(entry.path()) : std::string()));
    }
    std::sort(lines.begin(), lines.end());
    std::string state;
    for (const std::string& line : lines) state += line + "\n";
    return state;
  }

  // The refusals told so far, those of them that name `path`, and how many do.
  std::vector<std::string> heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  std::vector<std::string> heard_lines_about(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    std::copy_if(heard_.begin(), heard_.end(), std::back_inserter(lines), [&](const std::string& line) {
      return line.find(' ' + path.string() + ' ') != std::string::npos ||
             line.find(' ' + path.string() + ':') != std::string::npos;
    });
    return lines;
  }
  size_t heard_about(const std::filesystem::path& path) const { return heard_lines_about(path).size(); }

  const UnprivilegedUser user = unprivileged_user();

 private:
  TempFolder home_;   // the user's
  TempFolder roots_;  // root's alone, outside the user's folder

 public:
  const std::filesystem::path secret = roots_ / "secret";

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> heard_;
};

}  // namespace brilvane::test
