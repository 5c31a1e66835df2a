#pragma once
// The verdict of the HID branch tests: each run compared with the baseline, and the likely cause of
// slow HID output with a confidence, an explanation for support staff and a next step.
//
// DiagBranchComparison: {"total_drop", "tx_drop", "gap_drop", "load_drop" (relative drops from the
// baseline, -1.0 .. 1.0, 3 decimals; positive: the run did better), "cap_effective"}.
// DiagBranchConclusion: {"likely_cause", "confidence", "detail", "next_action"}; "no_hid_trace"
// has no next_action.
//
// Pure functions; any thread.
#include "utils/json_convert.h"

namespace brilvane {

// A comparison shows a clear improvement from these drops on (inclusive).
inline constexpr double BRANCH_TX_DROP_IMPROVED = 0.30;
inline constexpr double BRANCH_TOTAL_DROP_IMPROVED = 0.35;
inline constexpr double BRANCH_LOAD_DROP_IMPROVED = 0.25;

// (base - trial) / base, limited to -1.0 .. 1.0 and rounded to 3 decimals; 0.0 when base <= 0.
double diag_metric_drop(double base, double trial);

// The comparison of a run's DiagBranchSummary with the baseline's (missing values read as 0.0,
// a missing cap_effective as true).
Json diag_branch_compare(const Json& base, const Json& trial);

// Whether a comparison shows a clear improvement; a rate run whose cap did not take effect never
// does. An empty comparison never does.
bool diag_branch_improved(const Json& compare, bool rate_test = false);

// The verdict for the branch tests' "tests" record. Adds "comparison_vs_baseline" to every run
// other than the baseline that has a summary, unless the baseline saw no ambient output.
Json diag_hid_branch_conclusion(Json& tests);

}  // namespace brilvane
