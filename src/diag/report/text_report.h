#pragma once
// DiagTextReport: the readable form of one diagnostic report, in Chinese for support staff: a fixed
// header, ten bracketed sections with the most telling parts of the report, and last the whole
// report as JSON (the same text as the JSON report file).
//
// The text reads the report only: the full report, or the reduced one of a run that overran its
// limit or failed. Missing keys take their defaults (an empty block, an empty list, the empty text);
// a member of another kind than the report gives it (a finding that is no record, a block that is
// no object) throws std::invalid_argument. Lines are joined by LF and the text ends with one LF.
// Pure functions; any thread.
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The label of the line that names the C++ and Qt versions of the platform block.
inline constexpr const char* TEXT_REPORT_RUNTIME_LABEL = "C++ / Qt 版本: ";

// The fourteen keys of the diagnostics block that the key summary shows, in its order.
inline constexpr const char* TEXT_REPORT_SUMMARY_KEYS[] = {
    "process_cpu",
    "timer_jitter",
    "transport_status",
    "capture_status",
    "hid_enumeration",
    "hid_candidate_summary",
    "identify_candidate_summary",
    "live_trace",
    "mode_sweep",
    "stutter_probe",
    "hid_branch_tests",
    "isolation_tests",
    "isolation_conclusions",
    "recent_trace_metrics",
};

// A finding shows at most this many of its examples.
inline constexpr size_t TEXT_REPORT_FINDING_EXAMPLES = 8;

// The lines that show `value` at `indent` spaces: an object one line per member in its own order
// ("key: value", or "key:" with the nested value two spaces deeper), a list one line per element
// ("- value", or "- #<position from 1>" with the nested value deeper), anything else its display
// text. Empty objects and lists give no lines; nothing is quoted, cut or wrapped.
std::vector<std::string> diag_format_value(const Json& value, int indent = 0);

// The whole text of `report`.
std::string format_auto_diag_text(const Json& report);

}  // namespace brilvane
