#pragma once
// The verdict of the HID branch tests: each run compared with the baseline, and the likely cause of
// slow HID output with a confidence, an explanation for support staff and a next step.
//
// DiagBranchComparison: {"total_drop", "tx_drop", "gap_drop", "load_drop" (relative drops from the
// baseline, -1.0 .. 1.0, 3 decimals; positive: the run did better), "cap_effective", "busy_drop"
// (the same for the send time less the sender's own pauses)}.
// DiagBranchConclusion: {"likely_cause", "confidence", "detail", "next_action"}; "no_hid_trace"
// has no next_action.
//
// Pure functions; any thread.
#include "utils/json_convert.h"

namespace brilvane {

// A run counts as clearly faster when its write or its busy send dropped by these fractions of the
// baseline's (inclusive)...
inline constexpr double BRANCH_TX_DROP_IMPROVED = 0.30;
inline constexpr double BRANCH_BUSY_DROP_IMPROVED = 0.35;
// ... provided the same drop is also at least this many milliseconds (inclusive): between two
// healthy runs a write of 22 µs against one of 14 µs is a drop of a third, and noise.
inline constexpr double BRANCH_MIN_DROP_MS = 1.0;

// (base - trial) / base, limited to -1.0 .. 1.0 and rounded to 3 decimals; 0.0 when base <= 0.
double diag_metric_drop(double base, double trial);

// The comparison of a run's DiagBranchSummary with the baseline's (missing values read as 0.0,
// a missing cap_effective as true).
Json diag_branch_compare(const Json& base, const Json& trial);

// Whether `compare`, the comparison of the run summary `trial` with the baseline's `base`, shows a
// clear improvement of what a background rescan or a lower rate can speed up: the write or the busy
// send, each by a relative drop at its threshold that is also BRANCH_MIN_DROP_MS or more. The whole
// send time and the load (that time times the rate) do not decide: they hold the sender's own
// pause between the packets, whose wake-up varies by milliseconds, and the load falls with any
// lower rate. A rate run whose cap did not take effect never improves; an empty comparison never
// does.
bool diag_branch_improved(const Json& compare, const Json& base, const Json& trial, bool rate_test = false);

// The verdict for the branch tests' "tests" record. Adds "comparison_vs_baseline" to every run
// other than the baseline that has a summary, unless the baseline saw no ambient output.
Json diag_hid_branch_conclusion(Json& tests);

}  // namespace brilvane
