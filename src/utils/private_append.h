#pragma once
// Appending to a file that only its user may read, such as a log kept across runs: a missing file
// is created with mode 0600 (under root it takes its folder's owner, see platform/owned_files.h),
// and each call opens the file, adds the bytes at its end and closes it again, so nothing stays
// open between calls. Under root the file appended to is one owned_files' rule lets a run as root
// take: links are followed only to what their owner owns, and only a regular file of the folder's
// owner (or of the link's owner) is written; anything else fails with LINK_REFUSED. Any thread;
// appends to one file from several threads need the caller's own lock to stay whole.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brilvane {

class OpenFolder;

// Which step of an append failed, and the system's error number for it.
struct AppendFailure {
  enum class Step { open, write, close };
  Step step;
  int error;
};

// Appends `bytes` to `path` (a write cut short by a signal is carried on); none when all went
// well. The folder must exist. Never throws.
std::optional<AppendFailure> append_private_file(const std::filesystem::path& path, std::string_view bytes);

// The same for the file `name` in `folder`, held open: a link at that name is never followed.
std::optional<AppendFailure> append_private_file(const OpenFolder& folder, const std::string& name,
                                                 std::string_view bytes);

}  // namespace brilvane
