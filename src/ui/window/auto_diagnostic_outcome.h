#pragma once
// What the automatic diagnostic run hands to the window when it ends, carried by the window's
// `_auto_diag_finished` signal across threads. Every value may be absent: a finished run carries
// both report paths and the report, a failed run only the error; the run id tells a stale run
// from the current one.
#include <QMetaType>
#include <filesystem>
#include <optional>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

struct AutoDiagnosticOutcome {
  std::optional<std::filesystem::path> json_path;
  std::optional<std::filesystem::path> txt_path;
  std::optional<Json> report;
  std::optional<std::string> error;
  std::optional<int> run_id;
};

}  // namespace brilvane

Q_DECLARE_METATYPE(brilvane::AutoDiagnosticOutcome)
