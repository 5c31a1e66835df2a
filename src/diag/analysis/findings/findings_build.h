#pragma once
// The findings build: one diagnostic report in, the graded list of findings for support staff out.
// Pure function of the report (which it does not change); any thread.
//
// A finding is the record {"severity", "area", "title", "detail", "action"} in this key order, with
// "examples" (a list of texts) last on the "hid_filter" and "root_cause" findings only. The build
// emits the severities "suspect", "info" and "normal" (readers also know "critical"). Its rule groups
// run in a fixed order, each appending to one list: system timer, capture benchmark, HID enumeration
// time, HID visibility gap, identify order, HID candidate filter, HID write latency and output trace,
// HID refresh probe, live trace coverage, stutter probe, mode sweep, HID branch tests, isolation
// tests, debug output, diagnostic coverage, all-clear; last, the root-cause finding is put in front.
// Titles, details and actions are support-facing Chinese texts.
#include "utils/json_convert.h"

namespace brilvane {

// `report` is the report as assembled so far, with `diagnostics` (isolation_conclusions included),
// `runtime`, `confidence_summary` and `root_cause_summary` set. Empty values never fail; a set value
// of the wrong kind throws std::invalid_argument, and no list is returned then.
Json build_auto_diag_findings(const Json& report);

}  // namespace brilvane
