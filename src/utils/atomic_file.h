#pragma once
// Replacing a file so that a crash or a failed write never leaves it damaged: the new content goes
// to a temporary file in the same folder, is flushed to the disk, and only then renamed over the
// target. Readers see the old file whole or the new file whole.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace brilvane {

class OpenFolder;
struct ReachedName;

// One pending replacement of `target`. A target that is a symbolic link is written through: the
// file at the end of its links is replaced and the links stay (a missing file there is created).
// Under root the links are followed only as platform/owned_files.h rules: a refused one fails
// with the error LINK_REFUSED at construction, and nothing is written.
// Only a regular file is replaced: one that is a folder, a device or a pipe (or a link to one)
// fails at construction and is left alone. A new file has mode 0644 under the umask and, written by
// a run as root, its folder's owner and group (see platform/owned_files.h), as has one that
// replaces a second name such a run refuses there. Any other replaced file keeps its owner and
// group where this process may set them (a run as root does) and never gains permissions: it
// keeps the old file's, less any write access for group or others and plus read and write for its
// owner; a group it cannot keep gets none.
// Construction creates the temporary file (hidden, named after the file replaced, in its folder,
// which must exist: "." + its name + ".tmp-" + 16 hex digits) and holds an exclusive lock on it
// while it lives, which marks it as in use; write() appends to it; sync() flushes it to the disk;
// commit() syncs it (where sync() has not since the last write) and renames it over the file
// replaced, so a caller that syncs first may take a last look at the target just before the rename. All of it happens in the folder as it was opened at construction: a link
// renamed over the folder's path meanwhile changes nothing. Destroying an uncommitted StagedFile
// removes the temporary file and leaves the target untouched. Every failure throws
// std::filesystem::filesystem_error. Not thread-safe: one owner.
class StagedFile {
 public:
  explicit StagedFile(const std::filesystem::path& target);
  // The same for the file `name` in `folder`, held open.
  StagedFile(const OpenFolder& folder, const std::string& name);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  void write(std::string_view bytes);
  void sync();
  void commit();

  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  void stage(ReachedName reached);
  void close_quietly() noexcept;

  std::filesystem::path target_;
  std::unique_ptr<OpenFolder> folder_;
  std::string temporary_name_;  // in folder_
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool synced_ = false;  // nothing written since the last sync
  bool committed_ = false;
};

// Removes the temporary files that replacements of `target` left behind when their process died
// before the rename: files of exactly the StagedFile pattern beside the file replaced (the end of
// `target`'s links, followed as StagedFile follows them) that no live StagedFile (of any process)
// holds. Returns how many were removed. Never throws.
int remove_stale_staged_files(const std::filesystem::path& target) noexcept;

// Writes `bytes` as the whole new content of `target` through a StagedFile. Throws
// std::filesystem::filesystem_error; on failure the old file is unchanged.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);
// The same for the file `name` in `folder`, held open.
void write_file_atomically(const OpenFolder& folder, const std::string& name, std::string_view bytes);

}  // namespace brilvane
