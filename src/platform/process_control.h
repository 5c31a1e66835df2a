#pragma once
// Starting, listing and ending outside programs, always with an argument list and never through a
// shell. The transport starts its server through this interface; tests hand in a fake.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brilvane {

struct ProcessStartRequest {
  std::filesystem::path executable;          // run directly, never through a shell
  std::vector<std::string> arguments;        // without the program name
  std::filesystem::path working_directory;   // empty: the caller's folder
  std::vector<std::string> environment;      // the child's whole environment, "NAME=value" entries
  bool discard_output = true;                // standard output and error to the null device
};

// A started child process. Dropping the handle never ends the process.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  // True once the process has ended (also when its end can no longer be observed).
  virtual bool has_exited() = 0;
};

// One running process as seen in the process table. Either name may be empty when it is hidden
// from us.
struct ProcessEntry {
  int pid = 0;
  unsigned uid = 0;
  std::string executable_name;  // file name of the running program image
  std::string command_name;     // file name of the program as it was started (first argument)
  std::filesystem::path executable_path;  // full path of the running program image, links resolved
};

// Process facility. Implementations are safe to call from any thread.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Starts the program in a session of its own, with default signal handling and no descriptors
  // of ours beyond the standard three. Throws std::runtime_error with the reason when the
  // program cannot be started.
  virtual std::unique_ptr<ChildProcess> start(const ProcessStartRequest& request) = 0;
  virtual std::vector<ProcessEntry> list_processes() = 0;
  // Forced end of one process; false when it could not be signalled.
  virtual bool end_process(int pid) = 0;
  virtual unsigned current_user_id() = 0;
};

// The running system's process facility (Linux: posix_spawn, /proc and kill(2)).
ProcessControl& system_process_control();

// This process's environment as the user gave it (platform/users_environment.h), "NAME=value"
// entries: a run as root starts its processes with the user's, not what it made for its libraries.
std::vector<std::string> current_environment();

}  // namespace brilvane
