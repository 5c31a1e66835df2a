#pragma once
// The assembly of one DiagnosticReport: every measurement of the diagnostic battery, one after the
// other in a fixed order, eight of them under a time limit of their own, laid out in the report's
// key order, then the analysis over the finished measurements.
//
// DiagnosticReport, keys in this order: "schema_version" 1, "created_at" (when the head is made,
// after the battery), "app", "platform", "runtime_identity", "runtime" (the seven head keys, then
// "diag_disable_hid", "diag_disable_openrgb", "diag_mock_capture": the trimmed texts of the
// BRILVANE_DIAG_* variables, "0" when unset), "settings", "diagnostics", "confidence_summary",
// "root_cause_summary", "findings", "recommendations". "diagnostics" holds, in this order:
// process_cpu, timer_jitter, transport_status, capture_status, capture_benchmark, hid_enumeration,
// hid_candidate_summary, identify_candidate_summary, environment, live_trace, isolation_tests,
// mode_sweep, stutter_probe, hid_branch_tests, recent_trace_metrics, recent_log_tail (the last 120
// recent lines) and isolation_conclusions.
//
// A time-limited step never fails the assembly: its key holds its fallback record marked with
// "timeout" and "timeout_s", or with "error". Any other failure (the log read, the HID
// enumeration, the summaries, the report head, the CPU, timer and capture measurements, the
// analysis) ends the assembly with that error and no report.
#include <memory>

#include "diag/probes/controller_state.h"
#include "diag/probes/hid_branch_tests.h"
#include "diag/probes/probe_runner.h"
#include "diag/probes/probe_target.h"
#include "diag/report/recent_log.h"
#include "diag/report/report_head.h"
#include "utils/json_convert.h"

namespace brilvane {

// The limits of the time-limited steps, seconds (the stutter probe's is the larger of 6.0 and its
// length plus 2.0).
inline constexpr double ENVIRONMENT_STEP_S = 5.0;
inline constexpr double TRANSPORT_STATUS_STEP_S = 2.0;
inline constexpr double CAPTURE_STATUS_STEP_S = 2.0;
inline constexpr double LIVE_TRACE_STEP_S = 4.0;
inline constexpr double ISOLATION_STEP_S = 10.0;
inline constexpr double MODE_SWEEP_STEP_S = 10.0;
inline constexpr double STUTTER_STEP_MIN_S = 6.0;
inline constexpr double HID_BRANCH_STEP_S = 13.0;

// What one run's assembly reads, taken on the GUI thread when the run starts and read-only after.
struct DiagRunInputs {
  Json snapshot = Json::object();  // DiagSnapshot (make_diag_snapshot)
  DiagModeProfiles mode_profiles;
  BranchTestWindowState branch_window;
  DiagHostFacts facts;
  DiagLogSources logs;
};

// One assembly's means: the runner of its time-limited steps (which also runs the capture
// benchmark's and the HID enumeration's own steps), the controller's probe target, and the inputs.
// The steps share ownership of the target and the inputs, so a step abandoned at its limit keeps
// what it uses alive.
struct DiagCollection {
  ProbeRunner& steps;
  std::shared_ptr<ProbeTarget> target;
  std::shared_ptr<const DiagRunInputs> inputs;
};

// The stutter probe step's limit for a probe length.
double stutter_step_limit_s(double probe_length_s);

// Runs the battery and returns the report with keys "schema_version" to "recommendations". Blocks
// for the whole battery (about half a minute with the output running). Throws when a step without
// a limit of its own fails (see above), or std::runtime_error as soon as the runner stops waiting.
Json collect_auto_diagnostic_report(const DiagCollection& collection);

}  // namespace brilvane
