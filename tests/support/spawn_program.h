#pragma once
// Starts a program for a test without a shell, with this process's environment except that each
// extra entry ("NAME=value") replaces an inherited entry of the same name, and the termination
// signals at their default action; optionally in a mount namespace of its own where folders of the
// test's stand over system folders, which the rest of the machine never sees.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace brilvane::test {

// The words a program is started with: its arguments and environment, each list ended by null.
class ProgramWords {
 public:
  ProgramWords(const std::string& executable, const std::vector<std::string>& arguments,
               const std::vector<std::string>& extra_env)
      : words_{executable} {
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view inherited(*entry);
      const auto replaced = [&](const std::string& extra) {
        return inherited.substr(0, inherited.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
      };
      if (std::none_of(extra_env.begin(), extra_env.end(), replaced)) env_words_.emplace_back(inherited);
    }
    env_words_.insert(env_words_.end(), extra_env.begin(), extra_env.end());
    for (auto& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    for (auto& word : env_words_) envp_.push_back(word.data());
    envp_.push_back(nullptr);
  }
  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<std::string> env_words_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// The termination signals, which a program is started with at their default action, as a terminal's
// shell starts it, whatever this process ignores (a test run from a job in the background ignores
// SIGINT), since a program keeps ignoring a signal it was started with ignored.
inline constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
inline sigset_t termination_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : TERMINATION_SIGNALS) sigaddset(&signals, signal_number);
  return signals;
}

// Starts `executable` with `arguments`; `actions` set up its descriptors (descriptors opened
// without close-on-exec are inherited). The child's process id, or 0 when it could not start.
inline pid_t spawn_program(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extra_env, const posix_spawn_file_actions_t* actions) {
  const ProgramWords words(executable, arguments, extra_env);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const sigset_t defaults = termination_signals();
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawn(&pid, executable.c_str(), actions, &attributes, words.argv(), words.envp()) != 0) pid = 0;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// A folder of the test's that stands over `over` for the program (a bind mount).
struct BindMount {
  std::string folder;
  std::string over;
};

// Starts `executable` as spawn_program does, in a mount namespace of its own with `binds` in place,
// its output and errors written to the files `out` and `err`. Root only. The child's process id,
// or 0 when it could not fork; a child that cannot set up its namespace ends with 127 at once.
inline pid_t spawn_program_with_binds(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& extra_env, const std::vector<BindMount>& binds,
                                      const std::string& out, const std::string& err) {
  const ProgramWords words(executable, arguments, extra_env);
  const pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? 0 : pid;
  // Only system calls from here on: the test's other threads did not come along.
  for (const int signal_number : TERMINATION_SIGNALS) ::signal(signal_number, SIG_DFL);
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(127);
  for (const BindMount& bind : binds)
    if (::mount(bind.folder.c_str(), bind.over.c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(127);
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(127);
  ::close(out_fd);
  ::close(err_fd);
  ::execve(executable.c_str(), words.argv(), words.envp());
  ::_exit(127);
}

}  // namespace brilvane::test
