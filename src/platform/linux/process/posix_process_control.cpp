// Linux process facility: posix_spawn for starting, /proc for listing, kill(2) for ending.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/process_control.h"
#include "platform/users_environment.h"

namespace brilvane {
namespace {

class PosixChildProcess final : public ChildProcess {
 public:
  explicit PosixChildProcess(pid_t pid) : pid_(pid) {}
  // Reaps a child that has already ended; a running one is left running.
  ~PosixChildProcess() override { has_exited(); }
  int pid() const override { return pid_; }
  // WNOHANG makes waitpid return 0 while the child runs, so this never blocks. Once the child is
  // reaped the kernel may give its pid to another process, which is why exited_ is kept and the
  // pid is not waited on again.
  bool has_exited() override {
    if (exited_) return true;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    // ECHILD: someone else reaped it (or SIGCHLD is ignored); either way it is gone.
    if (result == pid_ || (result < 0 && errno == ECHILD)) exited_ = true;
    return exited_;
  }

 private:
  pid_t pid_;
  bool exited_ = false;
};

// RAII holders so every early exit releases the spawn descriptors.
struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
};
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
};

// The posix_spawn functions return their error number instead of setting errno, so it is passed in
// here directly.
void check_spawn(int error, const std::string& step) {
  if (error != 0) throw std::runtime_error(step + ": " + std::strerror(error));
}

std::string file_name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty where the link cannot be read, as for a kernel thread or, without privilege, another
// user's process.
std::filesystem::path read_exe_path(const std::filesystem::path& proc_dir) {
  std::error_code error;
  std::string target = std::filesystem::read_symlink(proc_dir / "exe", error).string();
  if (error) return {};
  // A program replaced on disk while it runs reads as "path (deleted)".
  constexpr std::string_view deleted = " (deleted)";
  // "/usr/bin/app (deleted)", 22 characters, is cut by 10 to "/usr/bin/app".
  if (target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
}

// Arguments in cmdline end in NUL, so reading up to the first one gives argv[0]. The process
// chooses that text, so it may differ from the name of its executable.
std::string read_command_name(const std::filesystem::path& proc_dir) {
  std::ifstream in(proc_dir / "cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return file_name_of(first);
}

class PosixProcessControl final : public ProcessControl {
 public:
  std::unique_ptr<ChildProcess> start(const ProcessStartRequest& request) override {
    SpawnActions actions;
    if (request.discard_output) {
      // The child runs these actions in the order they are added: standard output must be open on
      // /dev/null before standard error is duplicated from it.
      check_spawn(posix_spawn_file_actions_addopen(&actions.value, STDOUT_FILENO, "/dev/null", O_WRONLY, 0),
                  "redirect output");
      check_spawn(posix_spawn_file_actions_adddup2(&actions.value, STDOUT_FILENO, STDERR_FILENO),
                  "redirect errors");
    }
    // The child holds none of our descriptors beyond the standard three.
    check_spawn(posix_spawn_file_actions_addclosefrom_np(&actions.value, 3), "close descriptors");
    const std::string working_dir = request.working_directory.string();
    // The change of folder happens in the child before the exec, so a relative executable path is
    // resolved from the new folder.
    if (!working_dir.empty()) {
      check_spawn(posix_spawn_file_actions_addchdir_np(&actions.value, working_dir.c_str()), "working folder");
    }
    const std::string program = request.executable.string();
    // The pointers borrow from `program` and the request, which must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // This is the child's whole environment: nothing is inherited, and an empty list gives it
    // none.
    for (const auto& entry : request.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // Own session, default signal handling, nothing blocked: the child lives on independently
    // of our terminal and of how this process ends.
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked mask and ignored signals both survive an exec, so each is reset.
    check_spawn(posix_spawnattr_setsigmask(&attributes.value, &none), "signal mask");
    check_spawn(posix_spawnattr_setsigdefault(&attributes.value, &all), "signal handlers");
    // The mask and the default set take effect only with their flags set here.
    check_spawn(posix_spawnattr_setflags(&attributes.value,
                                         POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
                "spawn flags");

    pid_t pid = 0;
    check_spawn(posix_spawn(&pid, program.c_str(), &actions.value, &attributes.value, argv.data(), envp.data()),
                "start " + program);
    return std::make_unique<PosixChildProcess>(pid);
  }

  std::vector<ProcessEntry> list_processes() override {
    std::vector<ProcessEntry> entries;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = item.path().filename().string();
      // Keeps "1234" and passes over names such as "self" or "meminfo".
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const auto uid = owner_of(item.path());
      if (!uid) continue;  // ended meanwhile, or unreadable
      ProcessEntry entry;
      entry.pid = std::stoi(name);
      entry.uid = *uid;
      entry.executable_path = read_exe_path(item.path());
      entry.executable_name = entry.executable_path.filename().string();
      entry.command_name = read_command_name(item.path());
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  // kill takes 0 or a negative pid as a process group or every process it may signal, hence the
  // check. True means the signal was sent, not that the process has already gone.
  bool end_process(int pid) override { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

  unsigned current_user_id() override { return ::getuid(); }

 private:
  // The real user id from the process's status file.
  static std::optional<unsigned> owner_of(const std::filesystem::path& proc_dir) {
    std::ifstream in(proc_dir / "status");
    std::string line;
    while (std::getline(in, line)) {
      // The line lists the real id first: "Uid:", a tab, "1000" and so on gives 1000, as %u skips
      // the tab.
      if (line.rfind("Uid:", 0) != 0) continue;
      unsigned uid = 0;
      if (std::sscanf(line.c_str() + 4, "%u", &uid) == 1) return uid;
      return std::nullopt;
    }
    return std::nullopt;
  }
};

}  // namespace

ProcessControl& system_process_control() {
  static PosixProcessControl instance;
  return instance;
}

std::vector<std::string> current_environment() { return users_environment(); }

}  // namespace brilvane
