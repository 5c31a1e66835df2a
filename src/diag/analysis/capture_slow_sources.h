#pragma once
// The screen-capture sources that a diagnostic run's capture benchmark found slow or broken, and the
// ones left to switch to. Pure functions of the benchmark record; any thread.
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

// The benchmarked sources that are not in `slow`, in the benchmark's key order, each as its key and
// the X11 back-end it stands for on this system ("dxgi=X11 SHM, gdi=X11 GetImage"); "无" (none) when
// every source is slow. Advice names these: they are the choices of the window's capture-source list.
std::string diag_capture_switch_choices(const Json& capture, const std::vector<std::string>& slow);

}  // namespace brilvane
