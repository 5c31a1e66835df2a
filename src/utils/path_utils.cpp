#include "utils/path_utils.h"

#include "platform/home_folder.h"
#include "platform/users_environment.h"

#include <string>
#include <vector>

namespace brilvane {
namespace {

std::string env_text(const char* name) { return users_env(name).value_or(""); }

std::filesystem::path local_data_dir() {
  if (std::string local = env_text("LOCALAPPDATA"); !local.empty()) return local;
  // The desktop's rule: a relative XDG_DATA_HOME is invalid and ignored.
  if (std::filesystem::path xdg = env_text("XDG_DATA_HOME"); xdg.is_absolute()) return xdg;
  return home_folder().value_or("/") / ".local" / "share";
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
