#pragma once
// Opt-in start-up step (BRILVANE_CLEAN_STALE) that ends other running copies of this program
// before a new one starts. Only the current user's processes whose program image has this
// executable's file name are matched, never the current process; they are ended by pid through
// the process facility, never through a shell. Start-up thread, before any window exists.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_control.h"

namespace brilvane {

struct RelatedProcess {
  int pid = 0;
  std::string name;  // program image file name, as listed
  friend bool operator==(const RelatedProcess&, const RelatedProcess&) = default;
};

// The switch's value ("0" when unset), trimmed and lower-cased, is "1", "yes", "true" or "on".
bool _should_clean_stale_instances(const std::optional<std::string>& switch_value);
// The same for the process environment.
bool _should_clean_stale_instances();

// Copies of the program named `program_name` that belong to the current user, except `own_pid`,
// in the order of the process list. A listing failure gives an empty list.
std::vector<RelatedProcess> _iter_related_processes(ProcessControl& processes,
                                                    const std::string& program_name, int own_pid);

struct StaleCleanupClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

inline constexpr double STALE_WAIT_DEFAULT_SECONDS = 6.0;
inline constexpr double STALE_WAIT_MINIMUM_SECONDS = 0.5;
inline constexpr std::chrono::milliseconds STALE_POLL_STEP{200};
// Pause of the start-up after a clean-up that ended processes.
inline constexpr std::chrono::milliseconds STALE_SETTLE_PAUSE{350};

// Ends every related process and waits (monotonic time, at least 0.5 s, polling every 0.2 s) until
// none of them is listed any more. Returns the processes that were signalled, also when some of
// them are still running at the deadline. Never throws.
std::vector<RelatedProcess> _terminate_related_instances(ProcessControl& processes,
                                                         const std::string& program_name, int own_pid,
                                                         double timeout_sec = STALE_WAIT_DEFAULT_SECONDS,
                                                         const StaleCleanupClock& clock = {});

// The step as the start-up runs it on the real system: when switched on, ends this program's
// other copies and pauses 0.35 s when it ended any.
void clean_stale_instances_if_enabled();

}  // namespace brilvane
