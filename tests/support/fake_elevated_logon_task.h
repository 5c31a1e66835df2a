#pragma once
// A scripted elevated log-on task (the Windows scheduled task's role): each command answers with
// the next scripted run, and every command is recorded.
#include <deque>
#include <string>
#include <vector>

#include "platform/logon_start.h"

namespace brilvane::testing {

class FakeElevatedLogonTask : public ElevatedLogonTask {
 public:
  std::deque<TaskToolRun> runs;  // one per command, in order; exhausted: exit code 0
  std::vector<std::string> commands;

  bool supported() const override { return true; }
  TaskToolRun create(const std::string& name, const std::string& executable,
                     std::chrono::seconds) override {
    return next("create " + name + " " + executable);
  }
  TaskToolRun query(const std::string& name, std::chrono::seconds) override {
    return next("query " + name);
  }
  TaskToolRun remove(const std::string& name, std::chrono::seconds) override {
    return next("delete " + name);
  }

 private:
  TaskToolRun next(std::string command) {
    commands.push_back(std::move(command));
    if (runs.empty()) return {.exit_code = 0};
    TaskToolRun run = runs.front();
    runs.pop_front();
    return run;
  }
};

}  // namespace brilvane::testing
