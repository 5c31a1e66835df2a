#include "utils/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace brilvane {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Syncs the folder so the rename itself survives a power loss. Best effort: some file systems
// refuse to sync a folder, and the data is already safe in the renamed file.
void sync_folder(const std::filesystem::path& folder) noexcept {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target) : target_(std::move(target)) {
  // O_EXCL with a random name instead of mkstemp: the file gets the usual mode under the umask.
  std::mt19937_64 random(std::random_device{}());
  const std::filesystem::path folder = target_.parent_path();
  for (int attempt = 0; fd_ < 0; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary_ = folder / ("." + target_.filename().string() + ".tmp-" + suffix);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt >= 16)) {
      const int error = errno;
      temporary_.clear();
      fail("cannot create a temporary file beside", target_, error);
    }
  }
  // A replaced file keeps its access mode.
  struct stat existing {};
  if (::stat(target_.c_str(), &existing) == 0) ::fchmod(fd_, existing.st_mode & 07777);
}

StagedFile::~StagedFile() {
  if (committed_) return;
  close_quietly();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", temporary_, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void StagedFile::commit() {
  if (::fsync(fd_) != 0) fail("cannot flush", temporary_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot close", temporary_, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot replace", target_, errno);
  committed_ = true;
  sync_folder(target_.parent_path());
}

void StagedFile::close_quietly() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  StagedFile staged(target);
  staged.write(bytes);
  staged.commit();
}

}  // namespace brilvane
