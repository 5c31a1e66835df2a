#include "diag/report/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/startup/session_files.h"
#include "diag/report/report_json.h"
#include "diag/report/text_report.h"
#include "platform/owned_files.h"
#include "utils/atomic_file.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

// The reports hold the machine's details: their folder is its owner's alone. Changed through the
// folder's own descriptor, never through a link, so a run as root never changes another folder
// that a link in the user's folder leads to; such a link is its maker's to keep as it likes.
void keep_private(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int error = errno;
  if (fd >= 0) {
    const bool made_private = ::fchmod(fd, S_IRWXU) == 0;
    error = errno;
    ::close(fd);
    if (made_private) return;
  } else if (std::error_code probe; std::filesystem::is_symlink(folder, probe)) {
    return;  // refused by O_NOFOLLOW
  }
  throw std::filesystem::filesystem_error("cannot make private", folder, std::error_code(error, std::generic_category()));
}

}  // namespace

std::filesystem::path diag_report_folder() { return user_config_dir() / "diagnostics"; }

DiagReportPaths diag_report_paths(const std::filesystem::path& folder, const std::string& stamp, long pid) {
  const std::string stem = "diagnostic_" + stamp + "_" + std::to_string(pid);
  return {folder / (stem + ".json"), folder / (stem + ".txt")};
}

DiagReportPaths write_diag_report_files(const std::filesystem::path& folder, const Json& report) {
  create_owned_directories(folder);
  keep_private(folder);
  const DiagReportPaths paths = diag_report_paths(folder, local_file_stamp(), static_cast<long>(::getpid()));
  write_file_atomically(paths.json, report_json_text(report));
  write_file_atomically(paths.text, format_auto_diag_text(report));
  return paths;
}

}  // namespace brilvane
