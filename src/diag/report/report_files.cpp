#include "diag/report/report_files.h"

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

// The folder `folder`, held open, where the reports are written. They hold the machine's details:
// the folder is made its owner's alone through its own descriptor, never through a link, so a run
// as root never changes another folder that a link in the user's folder leads to; such a link is
// followed (as owned_files rules) and its maker's to keep as they like.
OpenFolder opened_private(const std::filesystem::path& folder) {
  const std::filesystem::path named = folder.has_filename() ? folder : folder.parent_path();
  OpenFolder own(OpenFolder(named.parent_path()), named.filename().string());  // never through a link
  if (own.is_open()) {
    if (::fchmod(own.fd(), S_IRWXU) != 0)
      throw std::filesystem::filesystem_error("cannot make private", folder,
                                              std::error_code(errno, std::generic_category()));
    return own;
  }
  OpenFolder linked(folder);
  if (!linked.is_open())
    throw std::filesystem::filesystem_error("cannot open", folder,
                                            std::error_code(linked.error(), std::generic_category()));
  return linked;
}

}  // namespace

std::filesystem::path diag_report_folder() { return user_config_dir() / "diagnostics"; }

DiagReportPaths diag_report_paths(const std::filesystem::path& folder, const std::string& stamp, long pid) {
  const std::string stem = "diagnostic_" + stamp + "_" + std::to_string(pid);
  return {folder / (stem + ".json"), folder / (stem + ".txt")};
}

DiagReportPaths write_diag_report_files(const std::filesystem::path& folder, const Json& report) {
  create_owned_directories(folder);
  // Both written in the folder as it was opened here, whatever is renamed over its path meanwhile.
  const OpenFolder opened = opened_private(folder);
  const DiagReportPaths paths = diag_report_paths(folder, local_file_stamp(), static_cast<long>(::getpid()));
  write_file_atomically(opened, paths.json.filename().string(), report_json_text(report));
  write_file_atomically(opened, paths.text.filename().string(), format_auto_diag_text(report));
  return paths;
}

}  // namespace brilvane
