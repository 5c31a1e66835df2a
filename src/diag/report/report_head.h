#pragma once
// The head of a diagnostic report, shared by the full report and the reduced one written when the
// collection overruns its limit or fails: the build identity (`app`), the host facts (`platform`),
// the first seven keys of `runtime` and the window facts (`settings`).
//
// DiagHostFacts is what the window knows of itself for the whole process; it is taken on the GUI
// thread when the window hands over a run and read-only afterwards. The functions read the
// system afresh at every call; any thread.
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

struct DiagHostFacts {
  Json build_variant = Json::object();  // the whole BuildVariant record (BuildVariant::to_json())
  std::string machine_id;               // 20 decimal digits
  bool runtime_log_enabled = true;      // the runtime log file is written
  std::string qt_version;               // the Qt library in use at run time (qVersion())
  std::string qt_build_version;         // the Qt the program was built against (QT_VERSION_STR)
};

// {"name", "version", "build_date", "variant", "machine_id"}.
Json diag_app_record(const DiagHostFacts& facts);

// {"system", "release", "version", "machine" (from uname), "cpp_runtime" (compiler and language
// standard), "qt_build" (the Qt built against, since C++ binds to Qt directly), "qt",
// "cpu_count" (0 when unknown), "windows_process_handles" (on Linux: open descriptors, 0 when
// unreadable)}.
Json diag_platform_record(const DiagHostFacts& facts);

// The first seven keys of `runtime`: "controller_running", then "main_mode", "active_group",
// "capture_source", "display_index" of the snapshot (null where it lacks them), "debug_console"
// (whether the snapshot's is set; false when missing) and "runtime_log_enabled".
Json diag_runtime_head(bool controller_running, const Json& snapshot, bool runtime_log_enabled);

// A copy of the snapshot's "ui_context"; an empty object when it is missing, null or empty.
// Throws std::invalid_argument when it is set but no object.
Json diag_settings_record(const Json& snapshot);

}  // namespace brilvane
