#pragma once
// The capture benchmark: every screen-capture source the settings offer is timed on a sampler of
// its own, on the user's display and edge ratio, while the output loop goes on capturing with its
// own sampler.
//
// DiagCaptureBenchmark: one DiagCaptureSourceResult per benchmarked source, in source order:
// {"status" (the sampler's CaptureStatus after the captures), "frame_shape" ("180x320x3", or ""
// when no capture returned), "latency" (DiagMsSummary of the timed capture times), "open_ms" (the
// first capture, which opens the back-end, in milliseconds to 3 decimals; null when it failed),
// "errors" (empty, or the error that ended the captures), "timeout" false}. The timed captures
// follow the opening capture and a warm-up capture; there are CAPTURE_BENCHMARK_PASSES of them, or
// fewer (at least one) when the source's run reaches CAPTURE_BENCHMARK_BUDGET_S. Every capture is
// a real grab of the screen, also on a still screen where the running output would get its kept
// frame back: the sources are compared by what a grab costs. A source that does not finish within its limit, or fails outside
// its captures, is its fallback record marked by the probe runner.
#include <array>
#include <string>
#include <vector>

#include "diag/probes/probe_runner.h"
#include "platform/screen_capture.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr std::array<const char*, 4> CAPTURE_SOURCES = {"auto", "dxgi", "wgc", "gdi"};
inline constexpr double CAPTURE_SOURCE_TIMEOUT_S = 5.0;
// Enough timed grabs that the p95 (the element at round((n - 1) * 0.95) of the sorted times) is the
// second slowest, not the slowest: one grab held up by the machine does not make a source slow.
inline constexpr int CAPTURE_BENCHMARK_PASSES = 20;
// A source stops its timed grabs once its run has lasted this long, well inside its limit: a source
// whose grabs are slow reports the grabs it made (they show it slow) instead of running out of time.
inline constexpr double CAPTURE_BENCHMARK_BUDGET_S = 3.0;
inline constexpr int CAPTURE_BENCHMARK_WARMUP_PASSES = 1;
inline constexpr double CAPTURE_BENCHMARK_PAUSE_S = 0.006;
// Above the pause's rate, so every timed capture reaches the back-end.
inline constexpr int CAPTURE_BENCHMARK_FPS = 240;

// The sources to benchmark: the current source first when it is one of CAPTURE_SOURCES (exact
// match), then the others in their order.
std::vector<std::string> capture_benchmark_sources(const std::string& current_source);

// The record that stands for a source whose run timed out or failed.
Json capture_source_fallback(const std::string& source);

// Benchmarks each source one after the other, each through `runner` under `source_timeout_s`.
// Reads "edge_ratio" (default 0.1), "display_index" (default 0) and "capture_source" (default
// "auto") of the diagnostic run's snapshot, a missing or false value taking the default; a value
// that does not convert throws std::invalid_argument. Each source's task owns its sampler and
// a copy of `platform`, so an abandoned task touches nothing of the caller's.
Json diag_benchmark_capture(ProbeRunner& runner, const Json& snapshot,
                            const ScreenCapturePlatform& platform = default_screen_capture_platform(),
                            double source_timeout_s = CAPTURE_SOURCE_TIMEOUT_S);

}  // namespace brilvane
