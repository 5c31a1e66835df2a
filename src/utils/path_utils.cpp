#include "utils/path_utils.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace brilvane {
namespace {

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::filesystem::path home_dir() {
  if (std::string home = env_text("HOME"); !home.empty()) return home;
  // No HOME (a service started without one): the account's home from the user database.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

std::filesystem::path local_data_dir() {
  if (std::string local = env_text("LOCALAPPDATA"); !local.empty()) return local;
  // The desktop's rule: a relative XDG_DATA_HOME is invalid and ignored.
  if (std::filesystem::path xdg = env_text("XDG_DATA_HOME"); xdg.is_absolute()) return xdg;
  return home_dir() / ".local" / "share";
}

}  // namespace

std::filesystem::path app_base_dir() {
  std::error_code error;
  // The kernel resolves every link on the way to the executable.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) {
    std::filesystem::path cwd = std::filesystem::current_path(error);
    return error ? std::filesystem::path("/") : cwd;
  }
  return exe.parent_path();
}

std::filesystem::path app_user_data_dir() { return local_data_dir() / USER_DATA_FOLDER_NAME; }

std::filesystem::path user_config_dir() { return app_user_data_dir() / "config"; }

std::filesystem::path bundled_config_dir() { return app_base_dir() / "config"; }

}  // namespace brilvane
