#include "diag/probes/trace_rates.h"

#include <algorithm>

#include "diag/probes/probe_numbers.h"
#include "diag/probes/record_reading.h"
#include "diag/probes/trace_values.h"

namespace brilvane {

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double diag_effective_hz(const Json& sample, std::string_view metric_key) {
  const double duration_s = std::max(0.001, real_in(sample, "duration_s"));
  const Json metric = record_in(record_in(sample, "metrics"), metric_key);
  const int64_t count = count_in(metric, "count");
  if (metric_key == "ambient_gap_ms") {
    std::vector<double> valid;
    for (double gap : diag_trace_values(sample_lines(sample), "ambient", "gap_ms")) {
      if (gap >= VALID_AMBIENT_GAP_MIN_MS && gap <= VALID_AMBIENT_GAP_MAX_MS) valid.push_back(gap);
    }
    if (valid.size() >= MIN_VALID_AMBIENT_GAPS) {
      const double median_gap = median_of(valid);
      if (median_gap > 0.0) return round_decimals(1000.0 / median_gap, 2);
    }
  }
  const double avg_ms = real_in(metric, "avg_ms");
  if (avg_ms > 0.0) return round_decimals(1000.0 / avg_ms, 2);
  if (count > 0) return round_decimals(static_cast<double>(count) / duration_s, 2);
  return 0.0;
}

Json diag_effective_hz_summary(const Json& sample) {
  Json rates = Json::object();
  rates["ambient_output_hz"] = diag_effective_hz(sample, "ambient_gap_ms");
  rates["capture_sample_hz"] = diag_effective_hz(sample, "capture_ms");
  return rates;
}

Json diag_output_path_summary(const Json& sample) {
  const Json metrics = record_in(sample, "metrics");
  const Json ambient_total = record_in(metrics, "ambient_total_ms");
  const Json capture = record_in(metrics, "capture_ms");
  const Json hid_refresh = record_in(metrics, "hid_refresh_ms");
  const Json rates = record_in(sample, "effective_hz");

  std::vector<double> caps;
  for (double cap : diag_trace_values(sample_lines(sample), "ambient", "fps_cap")) {
    if (cap > 0.0) caps.push_back(cap);
  }

  Json summary = Json::object();
  summary["ambient_trace_count"] = count_in(ambient_total, "count");
  summary["ambient_total_p95_ms"] = real_in(ambient_total, "p95_ms");
  summary["ambient_gap_p95_ms"] = real_in(record_in(metrics, "ambient_gap_ms"), "p95_ms");
  summary["ambient_output_hz"] = real_in(rates, "ambient_output_hz");
  summary["observed_fps_cap"] = caps.empty() ? 0.0 : round_decimals(median_of(caps), 3);
  summary["capture_trace_count"] = count_in(capture, "count");
  summary["capture_p95_ms"] = real_in(capture, "p95_ms");
  summary["capture_sample_hz"] = real_in(rates, "capture_sample_hz");
  summary["hid_refresh_trace_count"] = count_in(hid_refresh, "count");
  summary["hid_refresh_p95_ms"] = real_in(hid_refresh, "p95_ms");
  return summary;
}

}  // namespace brilvane
