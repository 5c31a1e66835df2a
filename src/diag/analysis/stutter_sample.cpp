/*
 * Turns the probe figures of a report into a StutterSample and supplies the limits it is judged
 * by. The observed cap passes through fps_cap_in_force on the way in, so a sample's cap of 0.0
 * means none was in force. The asked rate goes through low_output_rate_limit_hz, which decides
 * when an uncapped output counts as slow.
 */
#include "diag/analysis/stutter_sample.h"

#include <algorithm>

#include "diag/report_values.h"

namespace brilvane {

HidWriteLimits hid_write_limits(std::string_view main_mode) {
  if (main_mode == "scene" || main_mode == "palette") return {14.0, 28.0};
  return {16.0, 24.0};
}

double low_output_rate_limit_hz(double asked_hz) {
  if (asked_hz <= 0.0) return LOW_OUTPUT_RATE_HZ;
  // An asked rate of 10 gives min(20, 9) = 9, while 60 gives min(20, 54) = 20.
  return std::min(LOW_OUTPUT_RATE_HZ, asked_hz * (1.0 - OUTPUT_RATE_TOLERANCE));
}

double diag_output_rate_asked_hz(const Json& report) {
  const double branch_cap =
      number_at(object_at(object_at(report, "diagnostics"), "hid_branch_tests"), "current_effective_fps_cap");
  if (branch_cap > 0.0) return branch_cap;
  // A negative setting becomes 0.0 and so reads as unknown.
  return std::max(0.0, number_at(object_at(object_at(report, "settings"), "ui_flags"), "output_rate_hz"));
}

double fps_cap_in_force(double observed_cap, double default_fps) {
  // A cap only ever lowers the rate: the default rate itself, as earlier reports traced it, is none.
  constexpr double RATE_TOLERANCE = 0.001;
  // With a default of 60, an observed 60 gives 0.0 and 30 stays 30; without a known default the
  // observed cap passes through unchanged.
  return default_fps > 0.0 && observed_cap >= default_fps - RATE_TOLERANCE ? 0.0 : observed_cap;
}

StutterSample read_stutter_sample(const Json& diagnostics) {
  const Json& probe = object_at(diagnostics, "stutter_probe");
  const Json& summary = object_at(probe, "summary");
  const Json& metrics = object_at(object_at(probe, "sample"), "metrics");
  StutterSample sample;
  sample.tx02_p95_ms = number_at(object_at(metrics, "ambient_tx02_ms"), "p95_ms");
  sample.tx03_p95_ms = number_at(object_at(metrics, "ambient_tx03_ms"), "p95_ms");
  sample.total_p95_ms = number_at(summary, "ambient_total_p95_ms");
  sample.gap_p95_ms = number_at(summary, "ambient_gap_p95_ms");
  sample.output_hz = number_at(summary, "ambient_output_hz");
  sample.observed_fps_cap = fps_cap_in_force(number_at(summary, "observed_fps_cap"),
                                             number_at(object_at(diagnostics, "hid_branch_tests"), "default_fps"));
  sample.hid_refresh_p95_ms = number_at(summary, "hid_refresh_p95_ms");
  sample.trace_count = whole_at(summary, "ambient_trace_count");
  return sample;
}

}  // namespace brilvane
