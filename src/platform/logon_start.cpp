/*
 * Supplies the Linux side of the log-on start interface: the per-user entry is an XDG autostart
 * file, while each elevated task command is answered with a fixed failure text.
 */
#include "platform/logon_start.h"

#include "platform/linux/xdg_autostart/xdg_autostart_entry.h"

namespace brilvane {
namespace {

constexpr const char* kNoElevatedTasks = "elevated log-on tasks are not available on Linux";

class LinuxElevatedLogonTask final : public ElevatedLogonTask {
 public:
  bool supported() const override { return false; }
  TaskToolRun create(const std::string&, const std::string&, std::chrono::seconds) override {
    // exit_code stays empty, as no tool was run.
    return {.failure = kNoElevatedTasks};
  }
  TaskToolRun query(const std::string&, std::chrono::seconds) override {
    return {.failure = kNoElevatedTasks};
  }
  TaskToolRun remove(const std::string&, std::chrono::seconds) override {
    return {.failure = kNoElevatedTasks};
  }
};

}  // namespace

// Built at the first call; a function-local static is initialised once even when threads race.
UserStartEntry& native_user_start_entry() {
  static XdgAutostartEntry entry("Brilvane");
  return entry;
}

ElevatedLogonTask& native_elevated_logon_task() {
  static LinuxElevatedLogonTask task;
  return task;
}

}  // namespace brilvane
