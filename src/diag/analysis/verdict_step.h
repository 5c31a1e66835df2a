#pragma once
// The first step of a root-cause verdict as a token that the window words in its own language
// (its text key is "diag_step_" followed by the token), so that the box says what the report's
// next action says. Most areas advise one thing; two advise what other measurements decide, and
// the attribution takes its next action from the same choice made here: screen capture (another
// source only where one is worth switching to, capture_blame.h) and blocking HID output (the HID
// branch tests' verdict). Pure functions; any thread.
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

// The advice of the blocking-HID-output verdict: the branch tests' next action with the step its
// likely cause asks of the user, or, when the branch tests gave no next action, the verdict's own
// (step "hid_output": another USB port, no hub).
struct HidOutputAdvice {
  std::string step;
  std::string next_action;
};

// From the report's diagnostics.hid_branch_tests.conclusion (empty: no branch verdict). Steps by
// likely cause: hid_refresh_interference "hid_output_rescan"; send_rate_pressure and
// send_rate_pressure_strong "hid_output_rate"; rate_limit_not_applied "hid_output_rate_limit";
// inconclusive "no_clear_signal" (run again while it happens); any other "hid_output".
HidOutputAdvice diag_hid_output_advice(const Json& branch_conclusion);

// The step of the report's root_cause_summary: for capture "capture" or "capture_no_switch", for
// HID output the advice above (or "hid_output_slowed" for the verdict of an output that slowed
// down, which asks support to read the long sample), else the area itself. Empty for a report
// without a verdict. A set value of the wrong kind throws std::invalid_argument.
std::string diag_verdict_step(const Json& report);

}  // namespace brilvane
