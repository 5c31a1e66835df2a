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

// Trimmed UTF-8 content of a file, or the empty text when it is missing or unreadable; a second
// name refused under root is told as `refused` says.
std::string read_token(const fs::path& file, RefusedSecondName refused) {
  const auto text = read_utf8_file(file, BadUtf8::refuse, refused);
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

// Copies the shipped entry `source`, reached under the rule for links (owned_files), to `name` in
// `folder`: a folder recursively, merged into an existing one; a file in place of any file of that
// name, with its modification time. A link the rule refuses is told and copied nowhere: what a run
// as root copies belongs to the user whose folder it is copied into, so it must be nothing a link
// of theirs leads to that they do not own. Anything else that is no file or folder is an error.
void copy_entry(const ReachedName& source, const OpenFolder& folder, const std::string& name) {
  const auto refused = [](int error) { return error == LINK_REFUSED; };
  const OpenFolder shipped = source.open_folder();
  if (shipped.is_open()) {
    if (!folder.create_folder(name) && errno != EEXIST) fail("cannot create", folder.path() / name, errno);
    const OpenFolder inner(folder, name);
    if (!inner.is_open()) fail("cannot open", inner.path(), inner.error());
    for (const std::string& entry : shipped.entries()) copy_entry(ReachedName(shipped, entry), inner, entry);
    return;
  }
  if (refused(shipped.error())) return;
  if (shipped.error() != ENOTDIR) fail("cannot copy", source.path, shipped.error());
  // Replaced, never written through: a link at the target's name is removed, not followed.
  if (!folder.remove(name) && errno != ENOENT) fail("cannot replace", folder.path() / name, errno);
  try {
    copy_to_new_file(source, folder, name, CopyOwner::folder);
  } catch (const fs::filesystem_error& error) {
    if (!refused(error.code().value())) throw;
  }
}

}  // namespace

InstallResetResult reset_user_config_for_new_install(const fs::path& bundled_config_dir,
                                                     const fs::path& user_config_dir,
                                                     const std::vector<fs::path>& files_in_use) {
  const fs::path token_file = bundled_config_dir / INSTALL_RESET_TOKEN_FILE;
  std::error_code probe;
  if (!fs::exists(token_file, probe)) return {InstallResetOutcome::no_token};
  const std::string token = read_token(token_file, RefusedSecondName::unread);
  if (token.empty()) return {InstallResetOutcome::no_token};

  // The removal below can only ever reach ".../Brilvane/config".
  if (lower(user_config_dir.filename().string()) != "config" ||
      user_config_dir.parent_path().filename() != USER_DATA_FOLDER_NAME) {
    return {InstallResetOutcome::foreign_folder};
  }
  const fs::path marker = user_config_dir / INSTALL_RESET_MARKER_FILE;
  if (read_token(marker, RefusedSecondName::replaced) == token) return {InstallResetOutcome::already_done};

  try {
    create_owned_directories(user_config_dir);
    // Cleared and filled only in the folder as it was reached here (its links followed as
    // owned_files rules), whatever is renamed over its path meanwhile.
    const OpenFolder folder(user_config_dir);
    if (!folder.is_open()) fail("cannot open", user_config_dir, folder.error());
    clear_folder(folder, fs::absolute(folder.path()).lexically_normal(), files_in_use);
    const OpenFolder shipped(bundled_config_dir);
    if (!shipped.is_open() && shipped.error() != ENOENT) fail("cannot open", bundled_config_dir, shipped.error());
    for (const std::string& name : shipped.entries()) copy_entry(ReachedName(shipped, name), folder, name);
    write_file_atomically(marker, token);
  } catch (const std::exception& error) {
    return {InstallResetOutcome::failed, error.what()};
  }
  return {InstallResetOutcome::completed};
}

}  // namespace brilvane
