/*
 * Samples the running HID output under several sets of overrides and gathers the runs into one
 * record with a verdict. A baseline comes first, then a run without background rescans, then up to
 * two runs at lower rate caps, one after another on the same target. Each passes through
 * branch_run, which collects traces, summarises them and wraps both. The keys
 * diag_hid_branch_summary writes are the ones the conclusion reads, so the two must change
 * together.
 */
#include "diag/probes/hid_branch_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "diag/probes/hid_branch_conclusion.h"
#include "diag/probes/live_traces.h"
#include "diag/probes/ms_summary.h"
#include "diag/probes/rescan_holds.h"
#include "utils/decimal_round.h"
#include "diag/probes/trace_rates.h"
#include "diag/probes/trace_values.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

// The runtime's mode goes before the window's. The chosen text is trimmed and lowered before the
// check, so " Music " becomes "music", and an unknown mode becomes "screen".
std::string branch_mode(const DiagProbeRuntime& runtime, const BranchTestWindowState& window) {
  std::string mode = !runtime.main_mode.empty()  ? runtime.main_mode
                     : !window.main_mode.empty() ? window.main_mode
                                                 : "screen";
  mode = lower(trim(mode));
  static constexpr std::array<const char*, 4> KNOWN = {"screen", "music", "palette", "scene"};
  return std::find(KNOWN.begin(), KNOWN.end(), mode) != KNOWN.end() ? mode : "screen";
}

double auto_cap_for(const AppController& controller, const std::string& mode) {
  // An exception or a non-finite cap reads as 0.0, which the caller takes as no automatic cap, so
  // the tests still run.
  try {
    const double cap = controller.ambient_rate_caps->_ambient_auto_cap_for_mode(mode);
    return std::isfinite(cap) ? cap : 0.0;
  } catch (...) {
    return 0.0;
  }
}

// Includes both overrides of the run without rescans, so a rate run differs from that one in its
// overrides by the cap entries alone.
Json rate_overrides(double cap) {
  Json overrides = Json::object();
  overrides["_diag_disable_hid_refresh"] = true;
  overrides["_diag_freeze_auto_fps_adapt"] = true;
  overrides["_diag_ignore_auto_fps_cap"] = true;
  overrides["_diag_ambient_fps_cap"] = cap;
  return overrides;
}

// `fps_cap` goes to the summary, which checks it against the observed cap; it does not set the
// rate. It must equal the cap in `overrides`; 0.0 means that no cap was asked for.
Json branch_run(ProbeTarget& target, std::string label, const std::string& mode, const Json& overrides,
                const OverrideSampleOptions& options, double fps_cap = 0.0) {
  Json sample = collect_live_traces_with_overrides(target, overrides, options);
  Json summary = diag_hid_branch_summary(sample, mode, fps_cap);
  return diag_probe_run(std::move(label), std::move(sample), std::move(summary));
}

}  // namespace

std::vector<double> diag_branch_rate_caps(const std::string& mode, double current_cap) {
  const std::array<double, 2> candidates = mode == "palette" ? std::array{20.0, 15.0} : std::array{30.0, 20.0};
  std::vector<double> caps;
  for (double candidate : candidates) {
    // A candidate must lie more than 0.5 below the current cap, or its run would repeat the
    // current rate. For "screen", 60 gives {30, 20} and 30 gives {20}; for "palette", 15 gives an
    // empty list. The order from high to low matters, since the caller takes the first as the
    // reduced rate and the second as the low one.
    if (candidate < current_cap - 0.5) caps.push_back(candidate);
  }
  return caps;
}

Json diag_hid_branch_summary(const Json& sample, const std::string& mode, double fps_cap) {
  Json summary = diag_output_path_summary(sample);
  const Json metrics = object_at(sample, "metrics");
  // The slower of the two write metrics stands for the send.
  const double tx = std::max(number_at(object_at(metrics, "ambient_tx02_ms"), "p95_ms"),
                             number_at(object_at(metrics, "ambient_tx03_ms"), "p95_ms"));
  const double total = number_at(summary, "ambient_total_p95_ms");
  const double hz = number_at(summary, "ambient_output_hz");
  const double observed_cap = number_at(summary, "observed_fps_cap");
  const double target_cap = std::isfinite(fps_cap) ? fps_cap : 0.0;
  // Without a target the flag is true, so uncapped runs are not marked as failed. With a target,
  // an observed cap of 0.0 makes it false whatever the tolerance.
  const bool cap_effective =
      target_cap > 0.0 ? observed_cap > 0.0 && std::abs(observed_cap - target_cap) <= BRANCH_CAP_TOLERANCE_FPS : true;

  summary["mode"] = mode;
  summary["target_fps_cap"] = target_cap;
  summary["observed_fps_cap"] = round_decimals(observed_cap, 3);
  summary["ambient_tx_p95_ms"] = round_decimals(tx, 3);
  // Milliseconds of sending per second: 12 ms at 30 Hz is 360.
  summary["estimated_hid_load"] = round_decimals(std::max(0.0, total) * std::max(0.0, hz), 3);
  summary["cap_effective"] = cap_effective;
  // The figures below come from the single trace lines, because the sample's metrics alone do not
  // give the values with the slowest send set aside.
  const std::vector<std::string> lines = sample_lines(sample);
  const std::vector<double> busy = diag_ambient_busy_values(lines);
  const std::vector<double> writes = diag_ambient_write_values(lines);
  summary["ambient_busy_p95_ms"] = round_decimals(diag_percentile(busy, MS_SUMMARY_PERCENTILE), 3);
  summary["ambient_tx_p95_without_slowest_ms"] =
      round_decimals(diag_percentile_without_slowest(writes, MS_SUMMARY_PERCENTILE), 3);
  summary["ambient_busy_p95_without_slowest_ms"] =
      round_decimals(diag_percentile_without_slowest(busy, MS_SUMMARY_PERCENTILE), 3);
  summary["ambient_tx_median_ms"] = round_decimals(diag_percentile(writes, 0.5), 3);
  summary["ambient_busy_median_ms"] = round_decimals(diag_percentile(busy, 0.5), 3);
  // The 0.0 percentile is the smallest value, the fastest write that the rate runs are judged by.
  summary["ambient_tx_min_ms"] = round_decimals(diag_percentile(writes, 0.0), 3);
  // Both figures belong to the same hold, so the conclusion can name them together in one
  // sentence.
  const RescanHold hold = diag_longest_rescan_hold(lines);
  summary["hid_refresh_hold_wait_ms"] = round_decimals(hold.wait_ms, 3);
  summary["hid_refresh_hold_rescan_ms"] = round_decimals(hold.rescan_ms, 3);
  return summary;
}

Json diag_collect_hid_branch_tests(ProbeTarget& target, const DiagProbeRuntime& runtime,
                                   const BranchTestWindowState& window) {
  if (!runtime.controller_running) return diag_skip("controller_not_running", "tests");
  const std::string mode = branch_mode(runtime, window);
  const double default_fps = AppController::_coerce_output_fps(window.output_rate_hz);
  const double auto_cap = auto_cap_for(target.controller(), mode);
  // The automatic cap counts when it is positive and below the chosen rate: 20 against 30 gives
  // 20, while 0 or 45 against 30 gives 30.
  const double current_cap = auto_cap > 0.0 && auto_cap < default_fps ? auto_cap : default_fps;
  const std::vector<double> rate_caps = diag_branch_rate_caps(mode, current_cap);
  // A single candidate goes to the reduced run and leaves the low one at 0.0, which marks it as
  // skipped below.
  const double reduced_cap = rate_caps.size() > 0 ? rate_caps[0] : 0.0;
  const double low_cap = rate_caps.size() > 1 ? rate_caps[1] : 0.0;

  Json tests = Json::object();
  // The freeze override is set in all the runs, so it makes no difference between them.
  tests["baseline_current"] =
      branch_run(target, mode + "_baseline_current", mode, Json{{"_diag_freeze_auto_fps_adapt", true}},
                 {.duration_s = 2.0, .warmup_s = 0.05, .max_lines = 100});
  Json no_refresh = Json::object();
  no_refresh["_diag_disable_hid_refresh"] = true;
  no_refresh["_diag_freeze_auto_fps_adapt"] = true;
  tests["no_hid_refresh"] = branch_run(target, "disable_background_hid_refresh", mode, no_refresh,
                                       {.duration_s = 2.0, .warmup_s = 0.2, .max_lines = 100});
  const OverrideSampleOptions rate_options{.duration_s = 2.5, .warmup_s = 0.35, .max_lines = 120};
  tests["reduced_rate"] = reduced_cap > 0.0 ? branch_run(target, "ambient_fps_cap_" + general_text(reduced_cap), mode,
                                                         rate_overrides(reduced_cap), rate_options, reduced_cap)
                                            : diag_skip("current_rate_already_at_lowest_candidate");
  tests["low_rate"] = low_cap > 0.0 ? branch_run(target, "ambient_fps_cap_" + general_text(low_cap), mode,
                                                 rate_overrides(low_cap), rate_options, low_cap)
                                    : diag_skip("no_lower_rate_candidate_after_reduced_test");
  // Must run before `tests` is moved into the record: it reads the runs and also writes their
  // comparisons into them.
  Json conclusion = diag_hid_branch_conclusion(tests, current_cap);

  Json record = Json::object();
  record["skipped"] = false;
  record["mode"] = mode;
  record["default_fps"] = default_fps;
  record["runtime_auto_fps_cap"] = auto_cap;
  record["current_effective_fps_cap"] = current_cap;
  record["tested_rate_caps"] = rate_caps;
  record["tests"] = std::move(tests);
  record["conclusion"] = std::move(conclusion);
  return record;
}

}  // namespace brilvane
