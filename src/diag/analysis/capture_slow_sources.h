#pragma once
// The screen-capture sources that a diagnostic run's capture benchmark found slow or broken. Pure
// function of the benchmark record; any thread. Whether that blames capture: capture_blame.h.
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// A source's 95th-percentile capture time above this many milliseconds makes it slow.
inline constexpr double SLOW_CAPTURE_P95_MS = 35.0;

// The names of the benchmark's sources, in the benchmark's key order, that timed out, whose capture
// latency p95 is above SLOW_CAPTURE_P95_MS (35.0 itself is not slow), or whose status carries an
// error of the duplication back-end. `capture` is the report's diagnostics.capture_benchmark: an
// object from source name to its result record; an empty value gives an empty list, and so does an
// empty result record. A set value of the wrong kind throws std::invalid_argument.
std::vector<std::string> diag_capture_slow_sources(const Json& capture);

}  // namespace brilvane
