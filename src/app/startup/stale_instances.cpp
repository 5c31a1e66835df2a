/*
 * Finds other running copies of this program, asks each to end and waits until they have left the
 * process list or time runs out. The process facility and the clock are passed in, so the same
 * steps can run against substitutes; only the last function binds them to the real system.
 * Failures to list or signal processes are absorbed, so the start-up goes on.
 */
#include "app/startup/stale_instances.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/process_self.h"
#include "utils/json_convert.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

// A failed listing looks like an empty one: the search then finds nothing to end, and the wait
// below takes it as nobody left and stops.
std::vector<ProcessEntry> listed_quietly(ProcessControl& processes) {
  try {
    return processes.list_processes();
  } catch (...) {
    return {};
  }
}

// A substitute sleep has to move its own now() forward, or the wait loop may never reach its
// deadline.
void pause(const StaleCleanupClock& clock, std::chrono::milliseconds length) {
  if (clock.sleep) clock.sleep(length);
  else std::this_thread::sleep_for(length);
}

}  // namespace

bool _should_clean_stale_instances(const std::optional<std::string>& switch_value) {
  const std::string value = lower(trim(switch_value.value_or("0")));
  return value == "1" || value == "yes" || value == "true" || value == "on";
}

bool _should_clean_stale_instances() {
  return _should_clean_stale_instances(product_env("CLEAN_STALE"));
}

std::vector<RelatedProcess> _iter_related_processes(ProcessControl& processes,
                                                    const std::string& program_name, int own_pid) {
  std::vector<RelatedProcess> related;
  if (program_name.empty()) return related;
  unsigned user = 0;
  try {
    user = processes.current_user_id();
  } catch (...) {
    // Without the user's id, ownership cannot be compared, so nothing is matched.
    return related;
  }
  for (const ProcessEntry& entry : listed_quietly(processes)) {
    // Ids of 0 and below are skipped, since POSIX kill reads them as process groups rather than
    // one process.
    if (entry.pid <= 0 || entry.pid == own_pid || entry.uid != user) continue;
    if (entry.executable_name == program_name) related.push_back({entry.pid, entry.executable_name});
  }
  return related;
}

std::vector<RelatedProcess> _terminate_related_instances(ProcessControl& processes,
                                                         const std::string& program_name, int own_pid,
                                                         double timeout_sec,
                                                         const StaleCleanupClock& clock) {
  std::vector<RelatedProcess> ended;
  const auto related = _iter_related_processes(processes, program_name, own_pid);
  if (related.empty()) return ended;
  for (const RelatedProcess& process : related) {
    try {
      // A refused signal counts like a delivered one: the wait below shows whether it ended.
      processes.end_process(process.pid);
      // Reached only when end_process did not throw, so a process whose call threw is neither
      // waited for nor returned.
      ended.push_back(process);
    } catch (...) {
    }
  }

  // A timeout of 0.1 is raised to 0.5, 6 stays 6, and 10000 is cut to 3600 below, which keeps the
  // conversion to clock ticks in range.
  const double wait = std::max(STALE_WAIT_MINIMUM_SECONDS, finite_or(timeout_sec, STALE_WAIT_MINIMUM_SECONDS));
  const auto deadline =
      clock.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(std::min(wait, 3600.0)));
  while (clock.now() < deadline) {
    const auto listed = listed_quietly(processes);
    // Compares with a fresh listing by pid alone. When nothing was signalled this is false at once
    // and the loop ends without a pause.
    const bool any_left = std::any_of(ended.begin(), ended.end(), [&](const RelatedProcess& process) {
      return std::any_of(listed.begin(), listed.end(),
                         [&](const ProcessEntry& entry) { return entry.pid == process.pid; });
    });
    if (!any_left) break;
    pause(clock, STALE_POLL_STEP);
  }
  return ended;
}

void clean_stale_instances_if_enabled() {
  if (!_should_clean_stale_instances()) return;
  const std::string program = std::filesystem::path(current_executable_path()).filename().string();
  const auto ended = _terminate_related_instances(system_process_control(), program, ::getpid());
  if (!ended.empty()) std::this_thread::sleep_for(STALE_SETTLE_PAUSE);
}

}  // namespace brilvane
