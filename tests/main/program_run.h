#pragma once
// Runs the real program as a child with extra environment entries and collects its exit code and
// both output streams. A child that outlives its time limit is killed and reported as such.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

extern char** environ;

namespace brilvane::test {

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not exit normally
  bool timed_out = false;
  std::string out;
  std::string err;
};

inline ProgramRun run_program(const std::vector<std::string>& arguments, const std::vector<std::string>& extra_env,
                              std::chrono::seconds limit = std::chrono::seconds(20)) {
  TempFolder capture;
  const std::string out_path = (capture / "out").string();
  const std::string err_path = (capture / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> words{BRILVANE_EXECUTABLE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_words;
  for (char** entry = environ; *entry; ++entry) env_words.emplace_back(*entry);
  env_words.insert(env_words.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& word : env_words) envp.push_back(word.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  ProgramRun run;
  const int spawned = posix_spawn(&child, BRILVANE_EXECUTABLE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      run.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.out = read_bytes(out_path);
  run.err = read_bytes(err_path);
  return run;
}

}  // namespace brilvane::test
