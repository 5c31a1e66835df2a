#pragma once
// The run's own folder under root, `brilvane-run-XXXXXX` in /tmp: root's alone (0700), holding
// what the run makes for the libraries it loads (platform/library_files.h). Its maker holds a lock
// on it (flock on the folder) for the life of the process, so a later run tells the folder of a
// run that ended without removing it (killed) from one of a run still going, whatever process ids
// the system has reused since. Names are made and removed only through the descriptors of the
// folder and of its parent as they were opened, never by path again.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/owned_files.h"

namespace brilvane {

class RunsFolder {
 public:
  // Makes a new folder in `parent` and takes its lock. Throws std::system_error.
  explicit RunsFolder(const std::filesystem::path& parent);
  ~RunsFolder() { remove(); }
  RunsFolder(const RunsFolder&) = delete;
  RunsFolder& operator=(const RunsFolder&) = delete;

  const std::filesystem::path& path() const { return folder_->path(); }
  // Makes the file `name` here (root's, 0600) holding `bytes`, and returns its path. Throws
  // std::system_error.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
  // Makes the folder `name` here (root's, 0700), and returns its path. Throws std::system_error.
  std::filesystem::path make_folder(const std::string& name) const;

  // Removes the folder and all it holds, once, and only in the process that made it: a child
  // forked from it that ends leaves it. Any thread.
  void remove() noexcept;

 private:
  pid_t maker_;
  OpenFolder parent_;
  std::string name_;
  std::unique_ptr<OpenFolder> folder_;  // opened, and locked for the life of the process
  std::atomic<bool> removed_{false};
};

// Removes from `parent` every run's folder whose maker has ended: a folder of root's alone, named
// as a run's folder is, whose lock no process holds. Nothing else there is touched: no link, file
// or folder of another's of such a name, and no folder whose lock a running process holds.
void remove_ended_runs_folders(const std::filesystem::path& parent);

}  // namespace brilvane
