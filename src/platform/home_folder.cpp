/*
 * Finds the home folder from the environment or the user database, then tells whose it is by
 * asking the file system who owns it.
 */
#include "platform/home_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/users_environment.h"

namespace brilvane {

std::optional<std::filesystem::path> home_folder() {
  if (const std::optional<std::string> home = users_env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also gives 0, but leaves `found` null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<uid_t> home_folders_user(const std::optional<std::filesystem::path>& home) {
  struct stat info {};
  // stat follows links, so a linked home counts as its target's owner's.
  if (!home || ::stat(home->c_str(), &info) != 0 || info.st_uid == 0) return std::nullopt;
  return info.st_uid;
}

}  // namespace brilvane
