#pragma once
// Another process's threads as /proc shows them: each one's processor time and the times it went
// to sleep and was woken again, so a benchmark can say which thread a process's cost comes from
// and how much of it is wake-ups. Linux only.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace brilvane {

struct ThreadUse {
  double cpu_s = 0.0;    // processor time so far
  double wakeups = 0.0;  // times it went to sleep (and so was woken again) so far
};

// Every live thread of `pid`, summed by thread name ("Thread (pooled)" threads are one entry); the
// main thread is "main thread" whatever its name.
inline std::map<std::string, ThreadUse> threads_of(pid_t pid) {
  std::map<std::string, ThreadUse> threads;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (task.path().filename() == std::to_string(pid)) name = "main thread";
    unsigned long long run_ns = 0;
    std::ifstream(task.path() / "schedstat") >> run_ns;
    double sleeps = 0.0;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sleeps = std::stod(line.substr(line.find(':') + 1));
    ThreadUse& use = threads[name];
    use.cpu_s += static_cast<double>(run_ns) * 1e-9;
    use.wakeups += sleeps;
  }
  return threads;
}

// What each thread name used between two readings, per second of `seconds`; a thread that ended
// in between is left out, one that started counts from zero.
inline std::map<std::string, ThreadUse> thread_rates(const std::map<std::string, ThreadUse>& before,
                                                     const std::map<std::string, ThreadUse>& after, double seconds) {
  std::map<std::string, ThreadUse> rates;
  for (const auto& [name, use] : after) {
    const auto earlier = before.find(name);
    const ThreadUse start = earlier != before.end() ? earlier->second : ThreadUse{};
    rates[name] = {(use.cpu_s - start.cpu_s) / seconds, (use.wakeups - start.wakeups) / seconds};
  }
  return rates;
}

}  // namespace brilvane
