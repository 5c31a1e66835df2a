#pragma once
// Start with the desktop session: `apply` turns the settings `ui.auto_start` and
// `ui.auto_start_admin` into the per-user start entry (Linux: an XDG autostart entry) or the
// elevated log-on task (no Linux form: creating it fails with "task_error: ", removing it finds
// none), so that at most one of the two stays registered. No state: each call writes or removes
// both mechanisms again. Called on the GUI thread; blocks while the mechanisms work.
#include <chrono>
#include <string>

#include "platform/logon_start.h"
#include "utils/status.h"

namespace brilvane::windows_startup {

inline constexpr const char* RUN_KEY_PATH = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* RUN_VALUE_NAME = "Quorvale_Control_Platform";
inline constexpr const char* TASK_NAME = "Quorvale_Admin_Startup";
inline constexpr std::chrono::seconds TASK_CREATE_LIMIT{10};
inline constexpr std::chrono::seconds TASK_QUERY_LIMIT{8};
inline constexpr std::chrono::seconds TASK_DELETE_LIMIT{8};

// The mechanisms `apply` works on; `native()` gives the system's.
struct StartupMechanisms {
  UserStartEntry* user_entry = nullptr;
  ElevatedLogonTask* admin_task = nullptr;
  static StartupMechanisms native();
};

// ok = both steps ok; code = "<start entry code>; <task code>".
Status apply(bool auto_start, bool auto_start_admin,
             const StartupMechanisms& mechanisms = StartupMechanisms::native());

// The program to start: the running executable, absolute, links resolved, without arguments. Each
// mechanism writes it in its own quoting.
std::string _launch_command();

// "run_key_enabled", "run_key_disabled" or "run_key_error: <description>".
Status _set_run_key(bool enabled, const std::string& command, UserStartEntry& entry);

// "task_enabled", "task_disabled", "task_not_found", "task_create_failed: <output>",
// "task_delete_failed: <output>" or "task_error: <description>".
Status _set_admin_task(bool enabled, const std::string& command, ElevatedLogonTask& task);

}  // namespace brilvane::windows_startup
