/*
 * Turns two settings into work on a start entry and a log-on task, and joins both results in one
 * Status. apply finds the command once, then runs _set_run_key and _set_admin_task in that order;
 * a failed first step does not skip the second. Inside the task step, exit_code_of throws
 * TaskFailure when the tool gave no exit code, which keeps that case apart from a tool that ran
 * and reported an error.
 */
#include "utils/windows_startup.h"

#include "platform/process_self.h"
#include "utils/json_convert.h"

namespace brilvane::windows_startup {
namespace {

// The tool's error text when not empty, else its output, then trimmed (emptiness is judged before
// trimming).
std::string tool_output(const TaskToolRun& run) {
  const std::string& chosen = !run.err.empty() ? run.err : run.out;
  return std::string(trim(chosen));
}

// Task step failures that are no exit code: not started, past the limit, unsupported.
struct TaskFailure {
  std::string description;
};

int exit_code_of(const TaskToolRun& run) {
  if (!run.exit_code) throw TaskFailure{run.failure};
  return *run.exit_code;
}

bool task_exists(ElevatedLogonTask& task) {
  // A non-zero code counts as absent; a query without a code throws, so it ends as "task_error: "
  // and not as "task_not_found".
  return exit_code_of(task.query(TASK_NAME, TASK_QUERY_LIMIT)) == 0;
}

}  // namespace

StartupMechanisms StartupMechanisms::native() {
  return {&native_user_start_entry(), &native_elevated_logon_task()};
}

std::string _launch_command() { return current_executable_path(); }

Status _set_run_key(bool enabled, const std::string& command, UserStartEntry& entry) {
  // Removal goes by the value name, so an unknown path stops enabling alone.
  if (enabled && command.empty())
    return {false, "run_key_error: the program's own path is unknown"};
  const auto failure =
      enabled ? entry.write(RUN_VALUE_NAME, command) : entry.remove(RUN_VALUE_NAME);
  // A filled result is the failure's description; an empty one means success.
  if (failure) return {false, "run_key_error: " + *failure};
  return {true, enabled ? "run_key_enabled" : "run_key_disabled"};
}

Status _set_admin_task(bool enabled, const std::string& command, ElevatedLogonTask& task) {
  try {
    if (enabled) {
      const TaskToolRun run = task.create(TASK_NAME, command, TASK_CREATE_LIMIT);
      if (exit_code_of(run) == 0) return {true, "task_enabled"};
      return {false, "task_create_failed: " + tool_output(run)};
    }
    // Where elevated log-on tasks do not exist, none can be registered.
    if (!task.supported() || !task_exists(task)) return {true, "task_not_found"};
    const TaskToolRun run = task.remove(TASK_NAME, TASK_DELETE_LIMIT);
    if (exit_code_of(run) == 0) return {true, "task_disabled"};
    return {false, "task_delete_failed: " + tool_output(run)};
  } catch (const TaskFailure& failure) {
    return {false, "task_error: " + failure.description};
  }
}

Status apply(bool auto_start, bool auto_start_admin, const StartupMechanisms& mechanisms) {
  const std::string command = _launch_command();
  // The admin setting counts only with auto_start on. Both on gives "run_key_disabled;
  // task_enabled" when both steps succeed.
  const bool run_entry = auto_start && !auto_start_admin;
  const bool admin_task = auto_start && auto_start_admin;
  const Status entry = _set_run_key(run_entry, command, *mechanisms.user_entry);
  const Status task = _set_admin_task(admin_task, command, *mechanisms.admin_task);
  return {entry.ok && task.ok, entry.code + "; " + task.code};
}

}  // namespace brilvane::windows_startup
