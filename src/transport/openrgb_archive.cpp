#include "transport/openrgb_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string>

namespace brilvane {
namespace {


struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// True when no existing part of `relative` below `root` is a link (so a write cannot be steered
// outside the root through one).
bool free_of_links(const std::filesystem::path& root, const std::filesystem::path& relative) {
  std::filesystem::path current = root;
  for (const auto& part : relative) {
    current /= part;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(current, error);
    if (error || status.type() == std::filesystem::file_type::not_found) return true;
    if (status.type() == std::filesystem::file_type::symlink) return false;
  }
  return true;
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

bool write_entry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& destination, mode_t permissions) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return false;
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, permissions);
  if (fd < 0) return false;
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
  return ok;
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
    int open_error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &open_error));
    if (!archive) return false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      const char* raw_name = zip_get_name(archive.get(), index, 0);
      if (raw_name == nullptr) return false;
      const std::string name(raw_name);
      const auto relative = sanitize_zip_entry_name(name);
      const EntryMode mode = entry_mode(archive.get(), index, name);
      if (relative.empty() || mode.is_link || !free_of_links(target, relative)) continue;
      const auto destination = target / relative;
      std::error_code error;
      if (mode.is_directory) {
        std::filesystem::create_directories(destination, error);
        if (error) return false;
        continue;
      }
      std::filesystem::create_directories(destination.parent_path(), error);
      if (error || !write_entry(archive.get(), index, destination, mode.permissions)) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace brilvane
