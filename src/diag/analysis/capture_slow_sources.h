#pragma once
// The screen-capture sources that a diagnostic run's capture benchmark found slow or broken, and
// those that reached the screen only through a fallback. Pure functions of the benchmark record; any
// thread. Whether that blames capture: capture_blame.h.
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// A source whose timed grabs have a 95th percentile above this many milliseconds is slow (35.0
// itself is not slow): more than a frame's budget at 30 Hz.
inline constexpr double SLOW_CAPTURE_SOURCE_P95_MS = 35.0;
// Where the output rate asked for is known, a source is slow already above this share of its
// frame, when that is less (22.2 ms at 30 Hz): a grab that takes two thirds of the frame leaves
// the output too little of it, and an X server that stalls for 30 ms at a time keeps the
// benchmark's grabs waiting about 30 ms, just under the 35 ms.
inline constexpr double SLOW_CAPTURE_SOURCE_FRAME_SHARE = 2.0 / 3.0;

// The 95th percentile above which a source is slow for an output asked to run at `asked_hz`
// (0.0 for unknown): SLOW_CAPTURE_SOURCE_P95_MS, or SLOW_CAPTURE_SOURCE_FRAME_SHARE of its frame
// when that is less.
double slow_capture_p95_limit_ms(double asked_hz);

// The X11 back-end ("X11 SHM", "X11 GetImage") that a benchmark row's status or a capture status
// names; empty for none, the made-up picture or a timeout.
std::string x11_backend_of(const Json& status);

// The names of the benchmark's sources, in the benchmark's key order, that timed out, whose timed
// grabs have a p95 above `p95_limit_ms`, or whose duplication (shared-memory) back-end
// failed with no working back-end left to grab on. A failed shared-memory attempt that fell back to
// a working back-end is judged by its timed grabs like any source (diag_capture_fallback_sources
// names it). `capture` is the report's diagnostics.capture_benchmark: an object from source name to
// its result record; an empty value gives an empty list, and so does an empty result record. A set
// value of the wrong kind throws std::invalid_argument.
std::vector<std::string> diag_capture_slow_sources(const Json& capture,
                                                   double p95_limit_ms = SLOW_CAPTURE_SOURCE_P95_MS);

// Whether one benchmark row's duplication (shared-memory) back-end failed with no working back-end
// left to grab on: the source is broken, whatever its timings. Reads like the above.
bool diag_capture_source_broken(const Json& result);

// A source whose duplication back-end failed but which grabbed the screen on another working X11
// back-end all the same (a display without MIT-SHM falls back to GetImage).
struct CaptureFallback {
  std::string source;
  std::string error;    // the duplication back-end's last error
  std::string backend;  // the back-end it grabbed on, "X11 GetImage"
};

// Those sources, in the benchmark's order. Reads like diag_capture_slow_sources.
std::vector<CaptureFallback> diag_capture_fallback_sources(const Json& capture);

}  // namespace brilvane
