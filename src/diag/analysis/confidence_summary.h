#pragma once
// How much of the machine a diagnostic run could observe: the measurements it covered, its gaps and a
// grade. Pure function of the assembled report; any thread.
//
// The record {"confidence", "covered", "gaps"}: `covered` always starts with "system_timer",
// "capture_benchmark", "hid_enumeration" and "environment"; then eight checks, in this order, each add
// their positive tag to `covered` or their negative tag to `gaps`: controller_running /
// controller_not_running, live_trace / no_live_trace_samples, hid_output_trace / no_hid_output_trace,
// hid_candidates_visible / no_hid_candidates_visible, short_isolation_tests /
// no_short_isolation_tests, stutter_probe / no_stutter_probe, mode_sweep / no_mode_sweep,
// hid_branch_tests / no_hid_branch_tests. A skipped (or timed-out) test gives its negative tag, and
// so do the live trace, the stutter probe, the mode sweep and the HID branch tests when the
// transport status shows no light controller connected: they measured nothing of the output.
//
// Grade: "low" when the gaps hold both no_live_trace_samples and no_hid_candidates_visible; "high"
// when there is no gap or the gaps equal one of the tolerated lists (CONFIDENCE_TOLERATED_GAPS);
// "medium" otherwise.
#include <array>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The gap lists that still grade a run "high", each compared whole and in order: what a healthy run
// lacks when its controller has no HID output traced or when one long test ran out of time.
inline const std::array<std::vector<std::string_view>, 6> CONFIDENCE_TOLERATED_GAPS = {{
    {"no_hid_output_trace"},
    {"no_hid_output_trace", "no_stutter_probe"},
    {"no_mode_sweep"},
    {"no_hid_output_trace", "no_mode_sweep"},
    {"no_hid_branch_tests"},
    {"no_hid_output_trace", "no_hid_branch_tests"},
}};

// Reads runtime.controller_running, diagnostics.transport_status, diagnostics.live_trace.line_count
// and its metrics.ambient_total_ms.count, diagnostics.hid_candidate_summary.matched_total and the `skipped`
// of isolation_tests, stutter_probe, mode_sweep and hid_branch_tests; empty values count as 0, false
// or not skipped. A set value of the wrong kind throws std::invalid_argument.
Json diag_confidence_summary(const Json& report);

}  // namespace brilvane
