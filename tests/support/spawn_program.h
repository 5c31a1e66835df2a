#pragma once
// Starts a program for a test without a shell, with this process's environment except that each
// extra entry ("NAME=value") replaces an inherited entry of the same name, and the termination
// signals at their default action.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace brilvane::test {

// Starts `executable` with `arguments`; `actions` set up its descriptors (descriptors opened
// without close-on-exec are inherited). The child's process id, or 0 when it could not start.
inline pid_t spawn_program(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extra_env, const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> words{executable};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view inherited(*entry);
    const auto replaced = [&](const std::string& extra) {
      return inherited.substr(0, inherited.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
    };
    if (std::none_of(extra_env.begin(), extra_env.end(), replaced)) env_words.emplace_back(inherited);
  }
  env_words.insert(env_words.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& word : env_words) envp.push_back(word.data());
  envp.push_back(nullptr);

  // As a terminal's shell starts a program: the termination signals at their default, whatever
  // this process ignores (a test run from a job in the background ignores SIGINT), since a
  // program keeps ignoring a signal it was started with ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawn(&pid, executable.c_str(), actions, &attributes, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

}  // namespace brilvane::test
