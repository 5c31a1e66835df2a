#pragma once
// The isolation tests: short trace samples while single output paths of the running controller are
// switched off (all HID output; real screen capture, in screen mode only; everything but the
// primary HID route), compared with the normal live sample to tell where the trace comes from.
//
// DiagIsolationTests: {"skipped" false, "tests": {"baseline", "hid_disabled", "mock_capture",
// "primary_hid_only"}}, each a DiagProbeRun; "mock_capture" is a DiagSkip outside screen mode.
// DiagIsolationConclusion: {"name", "result", "detail"}.
#include "diag/probes/probe_runtime.h"
#include "diag/probes/probe_target.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr double ISOLATION_SAMPLE_S = 2.0;

// Runs the tests one after the other when the runtime says the controller runs, else returns the
// DiagSkip "controller_not_running" with empty "tests" and sets nothing. `baseline_live_trace` is
// the live sample the run has just taken (or its fallback); it is stored as it is. Every sample
// puts its overrides back before it returns or fails; a failure reaches the caller.
Json diag_collect_isolation_tests(ProbeTarget& target, const DiagProbeRuntime& runtime,
                                  const Json& baseline_live_trace);

// Zero to three conclusions of a test record (a run's record, a skip record or null). Pure.
Json diag_isolation_conclusions(const Json& isolation);

}  // namespace brilvane
