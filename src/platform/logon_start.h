#pragma once
// Starting the program when the user logs on: a plain per-user start entry (Windows: the Run value;
// Linux: an XDG autostart desktop entry) and an elevated log-on task (Windows: a scheduled task
// with the highest run level; Linux has no such thing and reports it unsupported).
#include <chrono>
#include <optional>
#include <string>

namespace brilvane {

class UserStartEntry {
 public:
  virtual ~UserStartEntry() = default;

  // Registers `executable` (an absolute path, no arguments) to start at log-on under `name`,
  // replacing an earlier entry. None on success, else a description of the failure. Never throws.
  virtual std::optional<std::string> write(const std::string& name,
                                           const std::string& executable) = 0;

  // Removes the entry `name`; a missing entry is success. None only when the entry is really gone,
  // else a description of the failure. Never throws.
  virtual std::optional<std::string> remove(const std::string& name) = 0;
};

// One run of the task tool: its exit code and captured streams, or the failure text when it could
// not be started, ran past its limit (it is then ended) or failed otherwise.
struct TaskToolRun {
  std::optional<int> exit_code;
  std::string out;
  std::string err;
  std::string failure;
};

class ElevatedLogonTask {
 public:
  virtual ~ElevatedLogonTask() = default;

  // False where the system has no elevated log-on tasks: then no task can exist and none is run.
  virtual bool supported() const = 0;

  // The three tool commands: create (overwriting), query and delete the task `name`.
  virtual TaskToolRun create(const std::string& name, const std::string& executable,
                             std::chrono::seconds limit) = 0;
  virtual TaskToolRun query(const std::string& name, std::chrono::seconds limit) = 0;
  virtual TaskToolRun remove(const std::string& name, std::chrono::seconds limit) = 0;
};

// The system's mechanisms (process-wide, stateless; GUI thread in the program).
UserStartEntry& native_user_start_entry();
ElevatedLogonTask& native_elevated_logon_task();

}  // namespace brilvane
