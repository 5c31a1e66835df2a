#pragma once
// Where a diagnostic run's two report files go and how they are written: the JSON report and the
// text report, "diagnostic_<stamp>_<pid>.json" and ".txt", in the folder "diagnostics" of the
// per-user config folder. They hold machine details, so the folder is the user's alone (mode 0700;
// a link in its place is followed, and the folder it leads to keeps its mode); both are written in
// that folder as it was opened, whatever is renamed over its path meanwhile. What a run as root
// creates there is the folder owner's (platform/owned_files.h). Both are UTF-8 with LF line breaks;
// a file of the same name is replaced whole (atomically). Any thread.
#include <filesystem>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

struct DiagReportPaths {
  std::filesystem::path json;
  std::filesystem::path text;
};

// user_config_dir()/diagnostics.
std::filesystem::path diag_report_folder();

// The two paths in `folder` for a stamp ("%Y%m%d_%H%M%S", local time) and a process id.
DiagReportPaths diag_report_paths(const std::filesystem::path& folder, const std::string& stamp, long pid);

// Creates `folder` with its missing parents (the folder itself readable by the user alone), then
// writes the JSON text of `report` and then its text report, both under the local time stamp now
// and this process's id. `report` must be fit for a file (report_fit_for_file). Throws
// std::filesystem::filesystem_error when a folder or file cannot be made; a JSON file written
// before a failure stays.
DiagReportPaths write_diag_report_files(const std::filesystem::path& folder, const Json& report);

}  // namespace brilvane
