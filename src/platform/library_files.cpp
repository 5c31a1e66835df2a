#include "platform/library_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/home_folder.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The owner of `path`, or of the nearest folder above it that exists: whoever would own what is
// made there. None when nothing on the way can be looked at.
std::optional<uid_t> owner_of_nearest(fs::path path) {
  for (;;) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return info.st_uid;
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    if (!path.has_relative_path()) return std::nullopt;
    path = path.parent_path();
  }
}

// Root's own home from the user database, when it is a folder of root's.
std::optional<fs::path> roots_home() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(0, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::nullopt;
  const fs::path home(found->pw_dir);
  struct stat info {};
  if (!home.is_absolute() || ::stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0)
    return std::nullopt;
  return home;
}

}  // namespace

std::optional<fs::path> sound_cookie_outside_users_home(uid_t euid) {
  if (euid != 0 || !env_text("PULSE_COOKIE").empty()) return std::nullopt;
  // Where the library keeps its files: $XDG_CONFIG_HOME/pulse, else ~/.config/pulse.
  const std::optional<fs::path> home = home_folder();
  const std::string config = env_text("XDG_CONFIG_HOME");
  if (config.empty() && !home) return std::nullopt;
  const fs::path folder = !config.empty() ? fs::path(config) / "pulse" : *home / ".config" / "pulse";
  // A cookie that is there is read, and nothing is made: a run as root still reaches the user's
  // sound server with the user's cookie.
  std::error_code ignored;
  if (fs::exists(folder / "cookie", ignored) || (home && fs::exists(*home / ".pulse-cookie", ignored)))
    return std::nullopt;
  if (owner_of_nearest(folder).value_or(0) == 0) return std::nullopt;
  const std::optional<fs::path> own = roots_home();
  if (!own) return std::nullopt;
  return *own / ".config" / "pulse" / "cookie";
}

void keep_library_files_out_of_users_home() {
  if (const auto cookie = sound_cookie_outside_users_home(::geteuid())) ::setenv("PULSE_COOKIE", cookie->c_str(), 1);
}

}  // namespace brilvane
