#include "app/settings/install_reset.h"

#include <algorithm>

#include "platform/owned_files.h"
#include "utils/atomic_file.h"
#include "utils/json_convert.h"
#include "utils/path_utils.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

namespace fs = std::filesystem;

// Trimmed UTF-8 content of a file, or the empty text when it is missing or unreadable.
std::string read_token(const fs::path& file) {
  const auto text = read_utf8_file(file);
  return text ? std::string(trim(*text)) : std::string();
}

bool holds_file_in_use(const fs::path& folder, const std::vector<fs::path>& files_in_use) {
  const std::string prefix = folder.string() + "/";
  return std::any_of(files_in_use.begin(), files_in_use.end(),
                     [&](const fs::path& file) { return file.string().starts_with(prefix); });
}

// Removes everything inside `folder` except the files in use (and the folders leading to them).
void clear_folder(const fs::path& folder, const std::vector<fs::path>& files_in_use) {
  const fs::path resolved = fs::canonical(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(resolved)) {
    const fs::path path = entry.path();
    if (std::find(files_in_use.begin(), files_in_use.end(), path) != files_in_use.end()) continue;
    if (entry.is_directory() && !entry.is_symlink() && holds_file_in_use(path, files_in_use)) {
      clear_folder(path, files_in_use);
      continue;
    }
    fs::remove_all(path);
  }
}

// Copies `source` to `target`: a folder recursively, merged into an existing one; a file (a link
// is followed) in place of any file of that name, with its modification time. Anything else is an
// error. What a run as root copies belongs to the user whose folder it is copied into.
void copy_entry(const fs::path& source, const fs::path& target) {
  if (fs::is_directory(source)) {
    create_owned_directories(target);
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      copy_entry(entry.path(), target / entry.path().filename());
    }
    return;
  }
  if (!fs::is_regular_file(source)) {
    throw fs::filesystem_error("cannot copy", source, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  // Replaced, never written through: a link at the target's name is removed, not followed.
  fs::remove(target);
  copy_to_new_file(source, target, CopyOwner::folder);
}

}  // namespace

InstallResetResult reset_user_config_for_new_install(const fs::path& bundled_config_dir,
                                                     const fs::path& user_config_dir,
                                                     const std::vector<fs::path>& files_in_use) {
  const fs::path token_file = bundled_config_dir / INSTALL_RESET_TOKEN_FILE;
  std::error_code probe;
  if (!fs::exists(token_file, probe)) return {InstallResetOutcome::no_token};
  const std::string token = read_token(token_file);
  if (token.empty()) return {InstallResetOutcome::no_token};

  // The removal below can only ever reach ".../Brilvane/config".
  if (lower(user_config_dir.filename().string()) != "config" ||
      user_config_dir.parent_path().filename() != USER_DATA_FOLDER_NAME) {
    return {InstallResetOutcome::foreign_folder};
  }
  const fs::path marker = user_config_dir / INSTALL_RESET_MARKER_FILE;
  if (read_token(marker) == token) return {InstallResetOutcome::already_done};

  try {
    if (fs::exists(user_config_dir)) clear_folder(user_config_dir, files_in_use);
    create_owned_directories(user_config_dir);
    if (fs::exists(bundled_config_dir)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(bundled_config_dir)) {
        copy_entry(entry.path(), user_config_dir / entry.path().filename());
      }
    }
    write_file_atomically(marker, token);
  } catch (const std::exception& error) {
    return {InstallResetOutcome::failed, error.what()};
  }
  return {InstallResetOutcome::completed};
}

}  // namespace brilvane
