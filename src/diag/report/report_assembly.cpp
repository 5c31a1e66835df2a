/*
 * Runs the diagnostic measurements one after the other and lays their results into one JSON
 * record. The probe results are kept in locals first, because later steps read earlier ones: the
 * live trace feeds the isolation tests, and the HID scan and transport status feed the candidate
 * summaries. Time-limited steps go to the ProbeRunner as lambdas, each with a fallback record.
 * Between stages the runner is asked whether it is stopping, and a yes leaves by exception. The
 * analysis comes last because it works on the filled report.
 */
#include "diag/report/report_assembly.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/startup/session_files.h"
#include "diag/analysis/report_analysis.h"
#include "diag/probes/capture_benchmark.h"
#include "diag/probes/hid_enumeration.h"
#include "diag/probes/isolation_tests.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/mode_sweep.h"
#include "diag/probes/probe_runtime.h"
#include "diag/probes/stutter_probe.h"
#include "diag/probes/system_probes.h"
#include "diag/probes/trace_values.h"
#include "diag/report_values.h"
#include "utils/env_doctor.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

// The variable's value with white space trimmed at both ends; "0" when it is not set.
std::string diag_switch_text(const char* name) {
  const std::optional<std::string> value = product_env(name);
  // Only a missing value gives "0"; a value of white space alone gives an empty text.
  return value ? std::string(trim(*value)) : std::string("0");
}

// An empty trace sample for when the live trace step gives none. The isolation tests receive it as
// their input, so "lines" is an empty list and not a missing key.
Json live_trace_fallback() {
  Json record = Json::object();
  record["duration_s"] = 0.0;
  record["line_count"] = 0;
  record["lines"] = Json::array();
  record["metrics"] = Json::object();
  record["effective_hz"] = Json::object();
  record["timeout"] = true;
  return record;
}

// The probe runtime of a battery step at the moment it starts on its own thread.
DiagProbeRuntime probe_runtime_now(const ProbeTarget& target, const std::string& main_mode) {
  return DiagProbeRuntime{target.controller().running.load(), main_mode};
}

}  // namespace

// A probe of 3 s gets max(6, 5) = 6 s and one of 10 s gets 12 s; from 4 s upwards the probe length
// decides.
double stutter_step_limit_s(double probe_length_s) { return std::max(STUTTER_STEP_MIN_S, probe_length_s + 2.0); }

Json collect_auto_diagnostic_report(const DiagCollection& collection) {
  ProbeRunner& steps = collection.steps;
  // Local shared pointers, so that the step lambdas can capture them by value. A lambda that
  // captured the collection by reference could outlive it when its step is abandoned.
  const std::shared_ptr<ProbeTarget> target = collection.target;
  const std::shared_ptr<const DiagRunInputs> inputs = collection.inputs;
  const Json& snapshot = inputs->snapshot;
  // The owner stops waiting only when it shuts down: the rest of the battery is not worth running.
  const auto go_on = [&steps] {
    if (steps.stopping()) throw std::runtime_error("the diagnostic run was stopped");
  };

  // Read before any probe runs, so the log tail and its metrics show the time before the battery
  // and not the lines the probes themselves cause.
  const std::vector<std::string> recent_lines = recent_log_lines(inputs->logs, REPORT_RUNTIME_LOG_LINES);

  const Json environment =
      steps.run_with_timeout([target] { return env_report_to_dict(target->controller().diagnose_environment()); },
                             ENVIRONMENT_STEP_S, Json{{"summary", "environment diagnose timed out"}});
  const Json transport_status = steps.run_with_timeout([target] { return target->controller().get_transport_status(); },
                                                       TRANSPORT_STATUS_STEP_S, Json{{"timeout", true}});
  const Json capture_status =
      steps.run_with_timeout([target] { return target->controller().get_capture_status().to_json(); },
                             CAPTURE_STATUS_STEP_S, Json{{"timeout", true}});
  go_on();
  const Json hid_enumeration = diag_hid_enumeration_benchmark(steps, target->shared_controller());
  const Json hid_candidates =
      diag_hid_candidate_summary(object_at(as_object(hid_enumeration, "hid_enumeration"), "last_scan_info"));
  // The fallback of a timed-out transport status has no "identify_candidates", so the summary then
  // has no candidates to work from.
  const Json identify_candidates =
      diag_identify_candidate_summary(list_at(as_object(transport_status, "transport_status"), "identify_candidates"));

  go_on();
  const Json live_trace = steps.run_with_timeout([target] { return collect_live_traces(*target); }, LIVE_TRACE_STEP_S,
                                                 live_trace_fallback());
  const std::string main_mode = text_at(snapshot, "main_mode");
  // The trace is copied into the lambda, because this function's local may be gone while an
  // overrunning step still reads it.
  const Json isolation = steps.run_with_timeout(
      [target, main_mode, live_trace] {
        // The running state is read inside the lambda and not captured beforehand, since it can
        // change while the earlier steps run.
        return diag_collect_isolation_tests(*target, probe_runtime_now(*target, main_mode), live_trace);
      },
      ISOLATION_STEP_S, diag_skip("timeout", "tests"));
  const Json mode_sweep = steps.run_with_timeout(
      [target, main_mode, inputs] {
        return diag_collect_mode_sweep(*target, probe_runtime_now(*target, main_mode), inputs->mode_profiles);
      },
      MODE_SWEEP_STEP_S, diag_skip("timeout", "modes"));
  const Json stutter_probe = steps.run_with_timeout(
      [target, main_mode] { return diag_collect_stutter_probe(*target, probe_runtime_now(*target, main_mode)); },
      stutter_step_limit_s(diag_stutter_probe_duration_s()), diag_skip("timeout"));
  const Json hid_branch_tests = steps.run_with_timeout(
      [target, main_mode, inputs] {
        return diag_collect_hid_branch_tests(*target, probe_runtime_now(*target, main_mode), inputs->branch_window);
      },
      HID_BRANCH_STEP_S, diag_skip("timeout", "tests"));

  go_on();
  Json report = Json::object();
  report["schema_version"] = 1;
  report["created_at"] = local_iso_time();
  report["app"] = diag_app_record(inputs->facts);
  report["platform"] = diag_platform_record(inputs->facts);
  report["runtime_identity"] = diag_runtime_identity();
  // Read once more here, so the report shows the controller's state after the probes, which can
  // differ from what a single probe was given.
  Json runtime = diag_runtime_head(target->controller().running.load(), snapshot, inputs->facts.runtime_log_enabled);
  runtime["diag_disable_hid"] = diag_switch_text("DIAG_DISABLE_HID");
  runtime["diag_disable_openrgb"] = diag_switch_text("DIAG_DISABLE_OPENRGB");
  runtime["diag_mock_capture"] = diag_switch_text("DIAG_MOCK_CAPTURE");
  report["runtime"] = std::move(runtime);
  report["settings"] = diag_settings_record(snapshot);

  // Keys stay in the order they are assigned, so the order of these lines is the report's layout.
  // Most values were measured above and are only placed here; the CPU, timer and capture
  // measurements run at this point.
  Json diagnostics = Json::object();
  diagnostics["process_cpu"] = diag_process_cpu_sample();
  go_on();
  // The stop test is handed in for the measurement to consult. The go_on after it turns a stop
  // into the exception, so a sample taken during a stop reaches no report.
  diagnostics["timer_jitter"] =
      diag_timer_jitter(TIMER_JITTER_S, TIMER_JITTER_INTERVAL_S, [&steps] { return steps.stopping(); });
  go_on();
  diagnostics["transport_status"] = transport_status;
  diagnostics["capture_status"] = capture_status;
  diagnostics["capture_benchmark"] = diag_benchmark_capture(steps, snapshot);
  diagnostics["hid_enumeration"] = hid_enumeration;
  diagnostics["hid_candidate_summary"] = hid_candidates;
  diagnostics["identify_candidate_summary"] = identify_candidates;
  diagnostics["environment"] = environment;
  diagnostics["live_trace"] = live_trace;
  diagnostics["isolation_tests"] = isolation;
  diagnostics["mode_sweep"] = mode_sweep;
  diagnostics["stutter_probe"] = stutter_probe;
  diagnostics["hid_branch_tests"] = hid_branch_tests;
  // The metrics cover every line read, the tail only the last 120. With 500 runtime and 200 debug
  // lines the metrics come from 700 lines, while the tail holds debug lines alone.
  diagnostics["recent_trace_metrics"] = diag_trace_metrics(recent_lines);
  diagnostics["recent_log_tail"] = recent_log_tail(recent_lines);
  report["diagnostics"] = std::move(diagnostics);
  // Written through the report because the local was moved from on the line before. The key
  // becomes the last one in the record.
  report["diagnostics"]["isolation_conclusions"] = diag_isolation_conclusions(isolation);

  go_on();
  // Must follow the diagnostics, which it evaluates; the keys it adds come after them in the
  // report.
  add_report_analysis(report);
  return report;
}

}  // namespace brilvane
