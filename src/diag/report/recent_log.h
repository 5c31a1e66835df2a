#pragma once
// The recent log lines a diagnostic report carries: the tail of this process's runtime log file
// followed by the window's debug lines, and the trace timings read from them.
//
// Nothing is merged or removed: the window writes each debug line to the runtime log as well, so a
// recent line can occur twice, and a trace line that does is counted twice.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// How many of the joined lines a report keeps.
inline constexpr size_t RECENT_LOG_TAIL_LINES = 120;
// How many runtime log lines the full report and the reduced report read.
inline constexpr size_t REPORT_RUNTIME_LOG_LINES = 500;
inline constexpr size_t TIMEOUT_REPORT_RUNTIME_LOG_LINES = 200;

// Where the lines come from. Both are called on the diagnostic run's background threads, so each
// must be safe there; an empty function gives no lines.
struct DiagLogSources {
  // The last `max_lines` non-empty lines of this process's runtime log file, each trimmed, oldest
  // first; none when the process has no runtime log file.
  std::function<std::vector<std::string>(size_t max_lines)> runtime_log_lines;
  // A consistent copy of the window's debug-line buffer, oldest first.
  std::function<std::vector<std::string>()> debug_lines;
};

// The runtime log's last `max_lines` lines followed by the debug lines.
std::vector<std::string> recent_log_lines(const DiagLogSources& sources, size_t max_lines);

// The last RECENT_LOG_TAIL_LINES of `lines` (all of them when there are fewer), as a list of texts.
Json recent_log_tail(const std::vector<std::string>& lines);

}  // namespace brilvane
