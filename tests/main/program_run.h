#pragma once
// Runs the real program as a child with extra environment entries (each replacing an inherited
// entry of the same name), optionally in a mount namespace of its own, and collects its exit code
// and both output streams. A child that outlives its time limit is killed and reported as such. `RunningProgram` is the same child while
// it runs, for tests that act on it mid-run; it can also run a helper tool by its path.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/eventually.h"
#include "support/spawn_program.h"
#include "support/temp_folder.h"

namespace brilvane::test {

// The single-instance channel's socket name, in the runtime folder the test gives the program.
inline constexpr const char* INSTANCE_CHANNEL_NAME = "Brilvane_Control_Platform.Singleton.v1";

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::string out;
  std::string err;
};

class RunningProgram {
 public:
  // With `binds`, in a mount namespace of its own where they stand (root only).
  RunningProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env,
                 const std::string& executable = BRILVANE_EXECUTABLE, const std::vector<BindMount>& binds = {}) {
    if (!binds.empty()) {
      pid_ = spawn_program_with_binds(executable, arguments, extra_env, binds, out_path(), err_path());
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    pid_ = spawn_program(executable, arguments, extra_env, &actions);
    posix_spawn_file_actions_destroy(&actions);
  }

  // A child still running when the test ends is killed and reaped, never left behind.
  ~RunningProgram() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool started() const { return pid_ != 0; }
  pid_t pid() const { return pid_; }
  void send_signal(int signal) const {
    if (pid_ != 0) ::kill(pid_, signal);
  }
  // What the child has written to standard output so far.
  std::string out_so_far() const { return read_bytes(out_path()); }

  // Waits for the child to end (killing it after `limit`) and collects the run.
  ProgramRun wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    ProgramRun run;
    if (pid_ == 0) return run;
    int status = 0;
    if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) != 0; }, limit, std::chrono::milliseconds(10))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      run.timed_out = true;
    }
    pid_ = 0;
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = read_bytes(out_path());
    run.err = read_bytes(err_path());
    return run;
  }

 private:
  std::string out_path() const { return (capture_ / "out").string(); }
  std::string err_path() const { return (capture_ / "err").string(); }

  TempFolder capture_;
  pid_t pid_ = 0;
};

inline ProgramRun run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env,
                              std::chrono::seconds limit = std::chrono::seconds(20)) {
  return RunningProgram(arguments, extra_env).wait(limit);
}

}  // namespace brilvane::test
