/*
 * Finds the server program, unpacking the bundled archive if need be, and judges whether a program
 * may be launched. The search prefers a configured path, then a program already under the server
 * folder, and turns to the archive only when neither is usable. The launch checks are separate:
 * the search itself looks at neither ownership nor write permissions. Those checks walk from the
 * file up through its folders, once along the path as given and again along the resolved path if
 * links make it differ.
 */
#include "transport/openrgb_server_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "transport/openrgb_archive.h"

namespace brilvane {
namespace fs = std::filesystem;

bool is_openrgb_server_name(std::string_view file_name) {
#if defined(_WIN32)
  return file_name == "OpenRGB.exe";
#else
  // The shortest AppImage name that fits is "OpenRGB.AppImage", 7 + 9 = 16 characters.
  return file_name == "openrgb" ||
         (file_name.starts_with("OpenRGB") && file_name.ends_with(".AppImage") && file_name.size() >= 16);
#endif
}

fs::path openrgb_server_folder(const fs::path& app_base_dir) { return app_base_dir / "third_party" / "OpenRGB"; }

// Files directly in a folder win over those in its subfolders. A missing or unreadable folder
// yields no match rather than an error, and which of several matches in one folder wins depends on
// the directory order.
std::optional<fs::path> find_first_file(const fs::path& folder, bool (*accept)(std::string_view)) {
  std::error_code error;
  std::vector<fs::path> subfolders;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    // Tested first because is_directory follows links: a linked file may match, but a linked
    // folder is never entered, so a link back to a parent cannot make the recursion endless.
    if (it->is_symlink(type_error)) {
      if (accept(it->path().filename().string()) && it->is_regular_file(type_error)) return it->path();
      continue;
    }
    if (it->is_directory(type_error)) {
      subfolders.push_back(it->path());
    } else if (it->is_regular_file(type_error) && accept(it->path().filename().string())) {
      return it->path();
    }
  }
  for (const auto& subfolder : subfolders) {
    if (auto found = find_first_file(subfolder, accept)) return found;
  }
  return std::nullopt;
}

namespace {
bool is_archive_name(std::string_view file_name) { return file_name == OPENRGB_ARCHIVE_NAME; }

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}
}  // namespace

void ensure_bundled_server(const fs::path& server_folder) {
  // The output loop and the environment check may search at the same time; one unpacks.
  static std::mutex unpacking;
  std::lock_guard lock(unpacking);
  // Looked up under the lock, so a caller that waited finds what the first one unpacked and
  // leaves.
  if (find_first_file(server_folder, is_openrgb_server_name)) return;
  const auto archive = find_first_file(server_folder, is_archive_name);
  if (!archive || !path_exists(*archive)) return;
  extract_zip_safely(*archive, server_folder);
}

std::optional<fs::path> find_openrgb_server(const std::optional<std::string>& configured_path,
                                            const fs::path& app_base_dir) {
  // Without a known application folder only an absolute configured path can be used.
  if (configured_path && !configured_path->empty()) {
    fs::path configured(*configured_path);
    if (configured.is_relative() && !app_base_dir.empty()) configured = app_base_dir / configured;
    // A configured path that fails here is passed over without a report, and the search goes on
    // below.
    if (configured.is_absolute() && is_openrgb_server_name(configured.filename().string()) && path_exists(configured)) {
      return configured;
    }
  }
  if (app_base_dir.empty()) return std::nullopt;
  const auto server_folder = openrgb_server_folder(app_base_dir);
  if (auto found = find_first_file(server_folder, is_openrgb_server_name)) return found;
  ensure_bundled_server(server_folder);
  return find_first_file(server_folder, is_openrgb_server_name);
}

namespace {

// Why `path` (followed through links) is not a place only root or this user controls, or none.
std::optional<std::string> unsafe_entry(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return path.string() + " cannot be inspected";
  const uid_t me = ::geteuid();
  if (info.st_uid != 0 && info.st_uid != me) {
    return path.string() + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  const bool others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // A root-owned folder with mode 1777, like the usual /tmp, passes, since the sticky bit keeps
  // users from renaming or deleting entries of others; mode 0775 without that bit is refused.
  const bool sticky_root_folder = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && info.st_uid == 0;
  if (others_may_write && !sticky_root_folder) return path.string() + " is writable by other users";
  return std::nullopt;
}

// Checks `file` and the folders above it, up to `top` when the file lies below it, else up to the
// root. Both paths are absolute and normal.
std::optional<std::string> unsafe_chain(const fs::path& file, const fs::path& top) {
  if (auto problem = unsafe_entry(file)) return problem;
  const bool below_top =
      !top.empty() && std::mismatch(top.begin(), top.end(), file.begin(), file.end()).first == top.end();
  const fs::path stop = below_top ? top : file.root_path();
  for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
    if (auto problem = unsafe_entry(folder)) return problem;
    // Tested after the check, so the stop folder is itself inspected; the root is its own parent,
    // which ends the walk in any case.
    if (folder == stop || folder == folder.parent_path()) break;
  }
  return std::nullopt;
}

fs::path absolute_normal(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  fs::path normal = (error ? path : absolute).lexically_normal();
  // "/app/" names the same folder as "/app"; the trailing empty element would spoil comparisons.
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

std::optional<std::string> openrgb_unsafe_location(const fs::path& exe, const fs::path& app_base_dir) {
  const fs::path top = app_base_dir.empty() ? fs::path() : absolute_normal(app_base_dir);
  const fs::path given = absolute_normal(exe);
  if (auto problem = unsafe_chain(given, top)) return problem;
  std::error_code error;
  const fs::path resolved = fs::canonical(given, error);
  if (error) return given.string() + " cannot be resolved";
  const fs::path resolved_top = top.empty() ? top : fs::weakly_canonical(top, error);
  // With /app/openrgb linked to /opt/x/openrgb, the first walk sees the target file but only the
  // folders leading to the link; this one covers /opt/x, /opt and the root.
  if (resolved != given || resolved_top != top) return unsafe_chain(resolved, error ? top : resolved_top);
  return std::nullopt;
}

std::string openrgb_launch_problem(const fs::path& exe, const fs::path& app_base_dir) {
  if (!path_exists(exe)) return OPENRGB_EXE_MISSING;
  std::error_code error;
  if (!fs::is_regular_file(exe, error) || ::access(exe.c_str(), X_OK) != 0) return OPENRGB_EXE_NOT_EXECUTABLE;
  if (openrgb_unsafe_location(exe, app_base_dir)) return OPENRGB_EXE_UNSAFE_LOCATION;
  return "";
}

}  // namespace brilvane
