#include "transport/openrgb_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/owned_files.h"

namespace brilvane {
namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// What became of one entry.
enum class Unpacked { written, skipped, failed };

// The folder `relative` below `target`, each part opened in the one before and made where missing
// (as owned_files makes folders), never through a link: an entry on the way through a link is
// skipped, so nothing is written outside the target. None with `outcome` set when it is not reached.
std::unique_ptr<OpenFolder> folder_below(const OpenFolder& target, const std::filesystem::path& relative,
                                         Unpacked& outcome) {
  auto current = std::make_unique<OpenFolder>(target, ".");
  for (const auto& part : relative) {
    const std::string name = part.string();
    struct stat info {};
    if (::fstatat(current->fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || (!current->create_folder(name) && errno != EEXIST)) {
        outcome = Unpacked::failed;
        return nullptr;
      }
    } else if (S_ISLNK(info.st_mode)) {
      outcome = Unpacked::skipped;
      return nullptr;
    }
    auto next = std::make_unique<OpenFolder>(*current, name);
    if (!next->is_open()) {
      outcome = next->error() == ELOOP ? Unpacked::skipped : Unpacked::failed;
      return nullptr;
    }
    current = std::move(next);
  }
  outcome = Unpacked::written;
  return current;
}

struct EntryMode {
  bool is_link = false;
  bool is_directory = false;
  mode_t permissions = 0644;
};

EntryMode entry_mode(zip_t* archive, zip_uint64_t index, const std::string& name) {
  EntryMode mode;
  mode.is_directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
    const mode_t unix_mode = static_cast<mode_t>(attributes >> 16);
    mode.is_link = S_ISLNK(unix_mode);
    mode.is_directory = mode.is_directory || S_ISDIR(unix_mode);
    // Keep read and execute bits; no set-id bits, no write for others.
    if (unix_mode & 0777) mode.permissions = (unix_mode & 0755) | 0600;
  }
  return mode;
}

// Writes the entry `index` as the file `name` in `folder`, in place of any file of that name (a
// link there is left alone and the entry skipped).
Unpacked write_entry(zip_t* archive, zip_uint64_t index, const OpenFolder& folder, const std::string& name,
                     mode_t permissions) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Unpacked::failed;
  struct stat info {};
  if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(info.st_mode)) return Unpacked::skipped;
    if (!folder.remove(name)) return Unpacked::failed;
  }
  const int fd = folder.create_file(name, O_WRONLY, permissions);
  if (fd < 0) return Unpacked::failed;
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof(buffer));
    if (n < 0) { ok = false; break; }
    if (n == 0) break;
    for (zip_int64_t written = 0; written < n;) {
      const ssize_t w = ::write(fd, buffer + written, static_cast<size_t>(n - written));
      if (w <= 0) { ok = false; break; }
      written += w;
    }
    if (!ok) break;
  }
  ok = ::fchmod(fd, permissions) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok ? Unpacked::written : Unpacked::failed;
}

}  // namespace

std::filesystem::path sanitize_zip_entry_name(std::string_view name) {
  std::filesystem::path result;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (result.empty() && part.size() == 2 && part[1] == ':') part = {};  // drive letter
    if (!part.empty() && part != "." && part != "..") result /= std::string(part);
    start = end + 1;
  }
  return result;
}

bool extract_zip_safely(const std::filesystem::path& archive_path, const std::filesystem::path& target) noexcept {
  try {
    // The archive is read as every file whose bytes go somewhere is (owned_files), and everything
    // is unpacked in the target folder as it was opened here, whatever is renamed over its path.
    const int archive_fd = open_to_read(archive_path);
    if (archive_fd < 0) return false;
    int open_error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_fdopen(archive_fd, 0, &open_error));
    if (!archive) {
      ::close(archive_fd);
      return false;
    }
    create_owned_directories(target);
    const OpenFolder folder(target);
    if (!folder.is_open()) return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      const char* raw_name = zip_get_name(archive.get(), index, 0);
      if (raw_name == nullptr) return false;
      const std::string name(raw_name);
      const auto relative = sanitize_zip_entry_name(name);
      const EntryMode mode = entry_mode(archive.get(), index, name);
      if (relative.empty() || mode.is_link) continue;
      Unpacked outcome = Unpacked::written;
      const auto inner = folder_below(folder, mode.is_directory ? relative : relative.parent_path(), outcome);
      if (inner && !mode.is_directory)
        outcome = write_entry(archive.get(), index, *inner, relative.filename().string(), mode.permissions);
      if (outcome == Unpacked::failed) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace brilvane
