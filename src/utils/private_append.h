#pragma once
// Appending to a file that only its user may read, such as a log kept across runs: a missing file
// is created with mode 0600 (under root it takes its folder's owner, see platform/owned_files.h),
// and each call opens the file, adds the bytes at its end and closes it again, so nothing stays
// open between calls. Any thread; appends to one file from several threads
// need the caller's own lock to stay whole.
#include <filesystem>
#include <optional>
#include <string_view>

namespace brilvane {

// Which step of an append failed, and the system's error number for it.
struct AppendFailure {
  enum class Step { open, write, close };
  Step step;
  int error;
};

// Appends `bytes` to `path` (a write cut short by a signal is carried on); none when all went
// well. The folder must exist. Never throws.
std::optional<AppendFailure> append_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace brilvane
