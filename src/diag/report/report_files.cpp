#include "diag/report/report_files.h"

#include <unistd.h>

#include "app/startup/session_files.h"
#include "diag/report/report_json.h"
#include "diag/report/text_report.h"
#include "utils/atomic_file.h"
#include "utils/path_utils.h"

namespace brilvane {

std::filesystem::path diag_report_folder() { return user_config_dir() / "diagnostics"; }

DiagReportPaths diag_report_paths(const std::filesystem::path& folder, const std::string& stamp, long pid) {
  const std::string stem = "diagnostic_" + stamp + "_" + std::to_string(pid);
  return {folder / (stem + ".json"), folder / (stem + ".txt")};
}

DiagReportPaths write_diag_report_files(const std::filesystem::path& folder, const Json& report) {
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const DiagReportPaths paths = diag_report_paths(folder, local_file_stamp(), static_cast<long>(::getpid()));
  write_file_atomically(paths.json, report_json_text(report));
  write_file_atomically(paths.text, format_auto_diag_text(report));
  return paths;
}

}  // namespace brilvane
