/*
 * Samples the running controller with output paths switched off by overrides and sets those runs
 * beside the normal sample, which the caller supplies. diag_collect_isolation_tests stores the
 * runs with their output path summaries. diag_isolation_conclusions later reads just the trace
 * counts and skip flags from that record, so the keys under "tests" have to agree between the two.
 */
#include "diag/probes/isolation_tests.h"

#include <string>
#include <utility>

#include "diag/probes/live_traces.h"
#include "diag/probes/record_reading.h"
#include "diag/probes/trace_rates.h"

namespace brilvane {
namespace {

Json isolation_run(ProbeTarget& target, const char* label, const Json& overrides) {
  Json sample = collect_live_traces_with_overrides(target, overrides, {.duration_s = ISOLATION_SAMPLE_S});
  // The summary has to be taken before the sample is moved into the run record.
  Json summary = diag_output_path_summary(sample);
  return diag_probe_run(label, std::move(sample), std::move(summary));
}

Json isolation_conclusion(const char* name, const char* result, std::string detail) {
  Json record = Json::object();
  record["name"] = name;
  record["result"] = result;
  record["detail"] = std::move(detail);
  return record;
}

}  // namespace

Json diag_collect_isolation_tests(ProbeTarget& target, const DiagProbeRuntime& runtime,
                                  const Json& baseline_live_trace) {
  if (!runtime.controller_running) return diag_skip("controller_not_running", "tests");
  Json tests = Json::object();
  tests["baseline"] =
      diag_probe_run("normal_runtime", baseline_live_trace, diag_output_path_summary(baseline_live_trace));
  tests["hid_disabled"] = isolation_run(target, "hid_output_disabled", Json{{"_diag_disable_hid_output", true}});
  const std::string main_mode = normalized_main_mode(runtime);
  if (main_mode == "screen") {
    tests["mock_capture"] = isolation_run(target, "mock_capture_enabled", Json{{"_diag_mock_capture", true}});
  } else {
    // An empty mode is written as "unknown", which gives
    // "mode_unknown_does_not_need_screen_capture".
    tests["mock_capture"] =
        diag_skip("mode_" + (main_mode.empty() ? std::string("unknown") : main_mode) + "_does_not_need_screen_capture");
  }
  Json primary_only = Json::object();
  primary_only["_diag_primary_hid_only_output"] = true;
  primary_only["_diag_disable_openrgb_output"] = true;
  tests["primary_hid_only"] = isolation_run(target, "primary_hid_only", primary_only);

  Json record = Json::object();
  record["skipped"] = false;
  record["tests"] = std::move(tests);
  return record;
}

Json diag_isolation_conclusions(const Json& isolation) {
  Json conclusions = Json::array();
  // A null, empty or skipped record gives an empty list before its tests are read.
  if (!isolation.is_object() || isolation.empty() || flag_in(isolation, "skipped")) return conclusions;
  const Json tests = record_in(isolation, "tests");
  const auto ambient_count = [&tests](const char* entry) {
    return count_in(record_in(record_in(tests, entry), "summary"), "ambient_trace_count");
  };
  const int64_t base_ambient = ambient_count("baseline");
  const int64_t hid_off_ambient = ambient_count("hid_disabled");
  const int64_t primary_only_ambient = ambient_count("primary_hid_only");

  // Both results need ambient lines in the baseline, since a missing trace proves nothing if there
  // was none to lose. Counts of 12 and 0 give "yes", 12 and 3 give "partial", and a baseline of 0
  // gives no conclusion on the path.
  if (base_ambient > 0 && hid_off_ambient == 0) {
    conclusions.push_back(isolation_conclusion("hid_path_confirmed", "yes",
                                               "baseline has HID output trace, HID-disabled sample removes it"));
  } else if (base_ambient > 0 && hid_off_ambient > 0) {
    conclusions.push_back(
        isolation_conclusion("hid_path_confirmed", "partial",
                             "ambient trace still appears with HID disabled; inspect timing and trace source"));
  }
  // A primary-only count of 0 adds nothing to the list; there is no negative result for this test.
  if (base_ambient > 0 && primary_only_ambient > 0) {
    conclusions.push_back(
        isolation_conclusion("primary_hid_only_trace", "yes", "primary-only output still produces ambient trace"));
  }
  const Json mock_capture = record_in(tests, "mock_capture");
  // Depends on the test having run and not on the baseline. The count goes into the detail as it
  // is, also when it is 0.
  if (!mock_capture.empty() && !flag_in(mock_capture, "skipped")) {
    const int64_t capture_count = count_in(record_in(mock_capture, "summary"), "capture_trace_count");
    conclusions.push_back(
        isolation_conclusion("mock_capture_test", "done", "capture_trace_count=" + std::to_string(capture_count)));
  }
  return conclusions;
}

}  // namespace brilvane
