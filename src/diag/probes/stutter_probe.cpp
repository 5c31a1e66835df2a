/*
 * Turns the environment setting into a bounded sample length, collects live traces for that long
 * and wraps the sample and its output path summary in one record.
 */
#include "diag/probes/stutter_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "diag/probes/live_traces.h"
#include "diag/probes/trace_rates.h"
#include "utils/product_env.h"

namespace brilvane {

double stutter_probe_duration_for(const std::optional<std::string>& value) {
  // An unset variable goes through the same parsing as a set one, as the text "8".
  const std::optional<double> number = to_double(Json(std::string(trim(value.value_or("8")))));
  if (!number) return STUTTER_PROBE_DEFAULT_S;
  // Settled before the clamp, because comparisons with not-a-number are false and the clamp's
  // result would hang on its argument order.
  if (std::isnan(*number)) return STUTTER_PROBE_MAX_S;
  return std::max(STUTTER_PROBE_MIN_S, std::min(STUTTER_PROBE_MAX_S, *number));
}

double diag_stutter_probe_duration_s() {
  return stutter_probe_duration_for(product_env(STUTTER_PROBE_ENV));
}

Json diag_collect_stutter_probe(ProbeTarget& target, const DiagProbeRuntime& runtime) {
  if (!runtime.controller_running) return diag_skip("controller_not_running");
  const double duration_s = diag_stutter_probe_duration_s();
  Json sample = collect_live_traces(target, duration_s, STUTTER_PROBE_MAX_LINES);
  // Must come before the sample is moved into the probe below.
  Json summary = diag_output_path_summary(sample);
  Json probe = Json::object();
  probe["skipped"] = false;
  probe["duration_s"] = duration_s;
  probe["sample"] = std::move(sample);
  probe["summary"] = std::move(summary);
  return probe;
}

}  // namespace brilvane
