#pragma once
// The HID branch tests: the current mode's ambient HID output measured four times in a row on the
// running output loop, each time with one factor changed (as it runs, without background route
// refresh, at a reduced and at a low frame-rate cap), then compared (hid_branch_conclusion.h).
//
// DiagHidBranchTests: {"skipped" false, "mode", "default_fps", "runtime_auto_fps_cap",
// "current_effective_fps_cap", "tested_rate_caps", "tests" ({"baseline_current", "no_hid_refresh",
// "reduced_rate", "low_rate"}: DiagProbeRuns, the rate runs DiagSkips when they do not run),
// "conclusion"}.
// DiagBranchSummary: the ten keys of DiagOutputPathSummary (observed_fps_cap rounded to 3
// decimals), then mode, target_fps_cap, ambient_tx_p95_ms, estimated_hid_load, cap_effective,
// ambient_busy_p95_ms (the send time less the sender's own pauses between the packets), then
// ambient_tx_p95_without_slowest_ms and ambient_busy_p95_without_slowest_ms (the same percentiles
// of the run's sends with the slowest send set aside, so that one send cannot decide them; the
// write of a send is the longer of its two colour packets'), ambient_tx_median_ms and
// ambient_busy_median_ms (the middle send's, the upper one of an even count), ambient_tx_min_ms
// (the fastest send's write), then hid_refresh_hold_wait_ms and hid_refresh_hold_rescan_ms (of the
// send a traced rescan held up longest, rescan_holds.h: its wait for the port and the rescan's
// traced time; 0.0 when no rescan held one up).
#include <string>
#include <vector>

#include "diag/probes/probe_runtime.h"
#include "diag/probes/probe_target.h"
#include "utils/json_convert.h"

namespace brilvane {

// A rate run's cap counts as in force within this many frames per second of its target.
inline constexpr double BRANCH_CAP_TOLERANCE_FPS = 0.75;

// The window's state the tests fall back on, read on the GUI thread when the run starts.
struct BranchTestWindowState {
  std::string main_mode;  // the window's current UI mode
  Json output_rate_hz;    // the output rate setting, read through the controller's coercion
};

// The caps of the rate runs: the candidates ([20, 15] in palette mode, [30, 20] otherwise) strictly
// below current_cap - 0.5, in that order. Pure.
std::vector<double> diag_branch_rate_caps(const std::string& mode, double current_cap);

// Condenses one run's sample; `fps_cap` is the run's target cap (0.0 for none). Pure.
Json diag_hid_branch_summary(const Json& sample, const std::string& mode, double fps_cap = 0.0);

// Runs the four runs one after the other when the runtime says the controller runs, else returns
// the DiagSkip "controller_not_running" with empty "tests" and sets nothing. The mode is the
// runtime's main mode, else the window's, else "screen" (trimmed, lower-cased; an unknown mode is
// "screen"). Each run puts its overrides back before the next starts, also when it fails; a
// failure reaches the caller. Blocks for up to about ten seconds.
Json diag_collect_hid_branch_tests(ProbeTarget& target, const DiagProbeRuntime& runtime,
                                   const BranchTestWindowState& window);

}  // namespace brilvane
