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
#include <cstdint>

#include "app/output/hid_send_report.h"
#include "utils/json_convert.h"

namespace brilvane {

// A run counts as clearly faster when its write or its busy send dropped by these fractions of the
// baseline's (inclusive)...
inline constexpr double BRANCH_TX_DROP_IMPROVED = 0.30;
inline constexpr double BRANCH_BUSY_DROP_IMPROVED = 0.35;
// ... provided the same drop is also at least this many milliseconds (inclusive): between two
// healthy runs a write of 22 µs against one of 14 µs is a drop of a third, and noise.
inline constexpr double BRANCH_MIN_DROP_MS = 1.0;
// Both runs of a comparison need this many traced sends before either can count as faster. A run
// traces about eight sends (one every 0.25 s); one that traced fewer stalled or was cut short, and
// one that traced none has percentiles of 0.
inline constexpr int64_t BRANCH_MIN_SENDS = 4;
// A write this slow (milliseconds, inclusive) is slow on any link.
inline constexpr double BRANCH_SLOW_WRITE_MS = 20.0;
// A send that a rescan held up for HELD_SEND_FRAME_SHARE of a frame or more came visibly late; the
// frame is that of the rate the strip was asked to run at (not of the rate it got, which a held
// strip or a slow write lowers), and this one is taken when that rate is unknown: 10 Hz, the
// lowest rate.
inline constexpr double BRANCH_DEFAULT_FRAME_MS = 100.0;
// A rescan can explain a drop of the send times only when its longest traced time is at least this
// share of that drop (inclusive): a rescan of 0.05 ms holds nothing up by 6 ms.
inline constexpr double BRANCH_RESCAN_SHARE_OF_DROP = 0.5;
// Writes are slow every time when the fastest write of all the runs took this share of a frame or
// more (inclusive): a frame's two writes then take 40 % of it, 6.7 ms each at 30 Hz and 20 ms at
// 10 Hz, where a healthy link writes in well under a millisecond and a busy machine in a few.
inline constexpr double BRANCH_STEADY_SLOW_WRITE_FRAME_SHARE = 0.2;
// Writes under that bar are told as steady, not as occasional jitter, when the fastest of all the
// runs took this many milliseconds or more (inclusive; a healthy link writes in well under one)
// and no run's median write was more than this share above it (inclusive).
inline constexpr double BRANCH_STEADY_WRITE_MIN_MS = 1.0;
inline constexpr double BRANCH_STEADY_WRITE_SPREAD = 0.25;

// (base - trial) / base, limited to -1.0 .. 1.0 and rounded to 3 decimals; 0.0 when base <= 0.
double diag_metric_drop(double base, double trial);

// The comparison of a run's DiagBranchSummary with the baseline's (missing values read as 0.0,
// a missing cap_effective as true).
Json diag_branch_compare(const Json& base, const Json& trial);

// Whether `compare`, the comparison of the run summary `trial` with the baseline's `base`, shows a
// clear improvement of what a background rescan or a lower rate can speed up: the write or the busy
// send, each by a relative drop at its threshold that is also BRANCH_MIN_DROP_MS or more, in its
// 95th percentile and again in a figure that one send cannot decide. Of eight sends the 95th
// percentile is the slowest, so one late write on a busy machine would otherwise decide. For the
// run without rescans that figure is the 95th percentile with each run's slowest send set aside (a
// rescan now and then holds up the few sends it meets); for a rate run (`rate_test`) it is the
// median, since a link that cannot keep up with the rate slows its sends all along, and a few
// late ones on a busy machine are no sign of it. The whole send time and the load (that time times
// the rate) do not decide: they hold the sender's own pause between the packets, whose wake-up
// varies by milliseconds, and the load falls with any lower rate. A rate run also needs the writes'
// own pace to show it: its fastest write faster than the baseline's by the write's drop and
// BRANCH_MIN_DROP_MS. A link that cannot keep up with a rate slows every write it makes at that
// rate, while a busy machine stretches some writes of one short sample and not of the other, which
// moves their median and leaves their fastest. A rate run whose cap did not take effect never
// improves, nor does a comparison of a run with fewer than BRANCH_MIN_SENDS sends; an empty
// comparison never does.
bool diag_branch_improved(const Json& compare, const Json& base, const Json& trial, bool rate_test = false);

// The verdict for the branch tests' "tests" record, whose strip was asked to run at `asked_hz` (the
// output rate chosen, or a lower cap in force; 0.0 when unknown). Adds "comparison_vs_baseline" to every run
// other than the baseline that has a summary, unless the baseline saw no ambient output.
// The background rescan is judged by its own traces first: a baseline send that a rescan held up
// for HELD_SEND_FRAME_SHARE of a frame or more (hid_refresh_hold_wait_ms) names it, with
// high confidence and the figures in the detail, whatever the number of sends. Otherwise it is
// blamed from the run without rescans only when the baseline traced one (hid_refresh_trace_count:
// without it that run differs by chance alone) and its longest traced time
// (hid_refresh_p95_ms) is at least BRANCH_RESCAN_SHARE_OF_DROP of the drop in milliseconds.
// Where no run shows a direction, writes whose fastest in every run that traced sends took
// BRANCH_STEADY_SLOW_WRITE_FRAME_SHARE of a frame or more are told as a steady device write
// latency, not as occasional jitter; steady writes under that bar (BRANCH_STEADY_WRITE_MIN_MS,
// BRANCH_STEADY_WRITE_SPREAD) leave the verdict inconclusive with a detail that gives them and the
// bar. The frame of these rules is that of `asked_hz`.
Json diag_hid_branch_conclusion(Json& tests, double asked_hz);

}  // namespace brilvane
