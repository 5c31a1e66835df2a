#pragma once
// What the window shows of an automatic diagnostic run, as plain texts, so that the window only
// puts them on its button, debug console and message boxes: the deadline and the countdown, the
// debug lines and the message text of a finished run, and the lines of a failed run or a start
// that could not happen. Pure functions apart from the clock; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "diag/run/auto_diagnostic_runner.h"

namespace brilvane {

inline constexpr const char* AUTO_DIAG_STARTED_LINE = "[diag] auto diagnostic started";
// A finished run writes at most so many recommendations as debug lines and shows so many in its box.
inline constexpr size_t AUTO_DIAG_LOGGED_RECOMMENDATIONS = 6;
inline constexpr size_t AUTO_DIAG_SHOWN_RECOMMENDATIONS = 5;

// The monotonic clock of the deadline and the countdown, seconds.
double auto_diag_clock_s();

// The deadline of a run starting now: the clock plus the whole-run limit.
double auto_diag_deadline_s(int timeout_s);

// Whole seconds until the deadline, rounded half to even (59.5 gives 60, 58.5 gives 58), never
// below 0.
int auto_diag_seconds_left(double deadline_s, double now_s);

// The debug lines of a finished run: "[diag] report saved -> <json>", "[diag] text report saved ->
// <txt>", then "[diag] " + each of the first six recommendations of its report.
std::vector<std::string> auto_diag_saved_lines(const DiagRunOutcome& outcome);

// The text of the information box of a finished run: `verdict` and a blank line (when it is not
// empty), up to five "- " + recommendation lines and a blank line after them (only
// `with_recommendations`), then `send_hint`, a blank line, "TXT:", the text report's path, a blank
// line, "JSON:", the JSON report's path; no line feed at the end. Each path is named once, there.
std::string auto_diag_success_text(const DiagRunOutcome& outcome, std::string_view verdict, std::string_view send_hint,
                                   bool with_recommendations);

// The debug line of a failed run: "[diag] failed: runtime_error: " + the error.
std::string auto_diag_failure_line(std::string_view error);

// The debug line of a run that could not start (its snapshot or its thread failed).
std::string auto_diag_start_failure_line(std::string_view error);

}  // namespace brilvane
