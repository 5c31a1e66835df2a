#pragma once
// Root-cause attribution: the single most likely area behind the stutter a user reports, read from
// the measurements of one diagnostic run. Pure function of the report's `runtime` and `diagnostics`
// blocks (never of the confidence summary or the findings); any thread.
//
// The verdict is the record {"likely_area", "confidence", "summary", "reason", "evidence",
// "next_action"}, always all six keys in this order. Nine rules are tried in order and the first
// that holds decides the whole verdict: no light controller connected ("hid_not_connected", ahead of
// every other area, since nothing of the output path was measured), system timer jitter, a slow
// background HID refresh while only non-target HID devices are visible, a mode-specific HID
// slowdown, blocking HID output, screen capture in screen mode (only when the source in use is slow
// or the running output's captures are; see capture_blame.h), several outputs at once, a low
// output rate in the long sample (below 20 Hz and below the rate the user chose), and live traces
// without a clear split; when none holds, "no_clear_signal" with empty evidence stands.
// The summaries, reasons and next actions are support-facing Chinese texts.
#include "utils/json_convert.h"

namespace brilvane {

// Probes that were skipped, timed out or never stored leave their inputs empty (0, empty text, empty
// record), so the attribution falls through to a later rule. A set value of the wrong kind throws
// std::invalid_argument.
Json diag_root_cause_summary(const Json& report);

}  // namespace brilvane
