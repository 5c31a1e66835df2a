#pragma once
// What a feedback record tells about this run's runtime log: the number of lines examined, the
// first and the last of them, the last environment, feedback and error lines, and two counts.
// A pure function of the lines; any thread.
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The eight members, in this order: runtime_log_line_count, runtime_log_boot_line (first line, at
// most 600 characters), runtime_log_last_line (600), runtime_log_last_env (last line holding
// "[env]", 1000), runtime_log_last_feedback (last holding "[feedback]", 1000),
// runtime_log_last_error (last whose lower-case form holds "error", "failed" or "traceback", 1000),
// runtime_log_warn_count (lines whose lower-case form holds "warn"), runtime_log_feedback_sync_count
// (lines holding both "[feedback]" and "synced -> Formspree"). The tags match in exactly that case.
// No lines: zero counts and empty texts.
Json runtime_log_stats(const std::vector<std::string>& lines);

}  // namespace brilvane
