#include "app/settings/install_reset.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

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

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
  throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Removes everything inside `folder`, held open, except the files in use (and the folders leading
// to them); `real` is its path as the files in use name it. A link in it is removed, never followed.
void clear_folder(const OpenFolder& folder, const fs::path& real, const std::vector<fs::path>& files_in_use) {
  for (const std::string& name : folder.entries()) {
    const fs::path path = real / name;
    if (std::find(files_in_use.begin(), files_in_use.end(), path) != files_in_use.end()) continue;
    if (holds_file_in_use(path, files_in_use)) {
      const OpenFolder inner(folder, name);
      if (inner.is_open()) {
        clear_folder(inner, path, files_in_use);
        continue;
      }
    }
    if (!folder.remove_tree(name)) fail("cannot remove", path, errno);
  }
}

// Copies `source` to `name` in `folder`: a folder recursively, merged into an existing one; a file
// (a link is followed) in place of any file of that name, with its modification time. Anything else
// is an error. What a run as root copies belongs to the user whose folder it is copied into.
void copy_entry(const fs::path& source, const OpenFolder& folder, const std::string& name) {
  if (fs::is_directory(source)) {
    if (!folder.create_folder(name) && errno != EEXIST) fail("cannot create", folder.path() / name, errno);
    const OpenFolder inner(folder, name);
    if (!inner.is_open()) fail("cannot open", inner.path(), inner.error());
    for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
      copy_entry(entry.path(), inner, entry.path().filename().string());
    }
    return;
  }
  if (!fs::is_regular_file(source)) {
    throw fs::filesystem_error("cannot copy", source, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  // Replaced, never written through: a link at the target's name is removed, not followed.
  if (!folder.remove(name) && errno != ENOENT) fail("cannot replace", folder.path() / name, errno);
  copy_to_new_file(source, folder, name, CopyOwner::folder);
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
    create_owned_directories(user_config_dir);
    // Cleared and filled only in the folder as it was reached here (its links followed as
    // owned_files rules), whatever is renamed over its path meanwhile.
    const OpenFolder folder(user_config_dir);
    if (!folder.is_open()) fail("cannot open", user_config_dir, folder.error());
    clear_folder(folder, fs::absolute(folder.path()).lexically_normal(), files_in_use);
    if (fs::exists(bundled_config_dir)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(bundled_config_dir)) {
        copy_entry(entry.path(), folder, entry.path().filename().string());
      }
    }
    write_file_atomically(marker, token);
  } catch (const std::exception& error) {
    return {InstallResetOutcome::failed, error.what()};
  }
  return {InstallResetOutcome::completed};
}

}  // namespace brilvane
