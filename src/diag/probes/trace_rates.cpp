/*
 * Works out rates from a finished trace sample and condenses its metrics into a flat summary. The
 * ambient rate is tried from the best evidence down: the sample's own send totals, the send counts
 * on its lines, the median of plausible gaps, then the metric's average or count. The capture rate
 * goes straight to the last two. The output path summary computes no rates itself: it reads them
 * from the sample's effective_hz, under the keys that diag_effective_hz_summary writes.
 */
#include "diag/probes/trace_rates.h"

#include <algorithm>

#include "app/output/hid_send_report.h"
#include "utils/decimal_round.h"
#include "diag/probes/trace_values.h"
#include "diag/report_values.h"

namespace brilvane {

double median_of(std::vector<double> values) {
  if (values.empty()) return 0.0;
  // Sorts its own copy, as the values are taken by value, so the caller's order stays as it was.
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::optional<double> diag_counted_send_hz(const Json& sample) {
  const double counted_span_s = number_at(sample, "ambient_send_span_s");
  // A positive span settles the rate even with no sends: the result is then 0 Hz, not a fall back
  // to the lines.
  if (counted_span_s > 0.0) return static_cast<double>(whole_at(sample, "ambient_sends")) / counted_span_s;
  struct Counted {
    double t_ms;
    double sends;
  };
  std::vector<Counted> counted;
  for (const std::string& line : sample_lines(sample)) {
    if (line.find("[trace:ambient]") == std::string::npos) continue;
    const std::optional<double> t = diag_line_value(line, "t");
    const std::optional<double> sends = diag_line_value(line, HID_SEND_COUNT_FIELD);
    // Both fields are needed: a count without a time cannot be placed in the span.
    if (t && sends) counted.push_back({*t, *sends});
  }
  if (counted.empty()) return std::nullopt;
  const auto [first, last] = std::minmax_element(
      counted.begin(), counted.end(), [](const Counted& a, const Counted& b) { return a.t_ms < b.t_ms; });
  const double span_s = (last->t_ms - first->t_ms) / 1000.0;
  // The count is a running total, so the rate comes from its growth: 40 at t=1000 and 100 at
  // t=3000 give 60 sends in 2 s, 30 Hz. A total that went down would make the rate negative, so it
  // takes the fallback below.
  if (span_s > 0.0 && last->sends >= first->sends) return (last->sends - first->sends) / span_s;
  // Counts as a single send over the whole sample: 0.125 Hz for 8 s.
  return 1.0 / std::max(0.001, number_at(sample, "duration_s"));
}

double diag_effective_hz(const Json& sample, std::string_view metric_key) {
  const double duration_s = std::max(0.001, number_at(sample, "duration_s"));
  const Json metric = object_at(object_at(sample, "metrics"), metric_key);
  const int64_t count = whole_at(metric, "count");
  if (metric_key == "ambient_gap_ms") {
    // A counted rate of 0 is returned too; the gaps are tried only when there is no count at all.
    if (const std::optional<double> counted = diag_counted_send_hz(sample)) return round_decimals(*counted, 2);
    std::vector<double> valid;
    for (double gap : diag_trace_values(sample_lines(sample), "ambient", "gap_ms")) {
      if (gap >= VALID_AMBIENT_GAP_MIN_MS && gap <= VALID_AMBIENT_GAP_MAX_MS) valid.push_back(gap);
    }
    if (valid.size() >= MIN_VALID_AMBIENT_GAPS) {
      // The median keeps one odd gap from moving the rate: 16, 20, 20 and 200 ms give 20 ms, so 50
      // Hz, where their mean of 64 ms would give about 16 Hz.
      const double median_gap = median_of(valid);
      if (median_gap > 0.0) return round_decimals(1000.0 / median_gap, 2);
    }
  }
  const double avg_ms = number_at(metric, "avg_ms");
  // An average of 8 ms gives 125 Hz. For capture_ms this is the inverse of the metric's average
  // value, not a count of captures over time.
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
  const Json metrics = object_at(sample, "metrics");
  const Json ambient_total = object_at(metrics, "ambient_total_ms");
  const Json capture = object_at(metrics, "capture_ms");
  const Json hid_refresh = object_at(metrics, "hid_refresh_ms");
  const Json rates = object_at(sample, "effective_hz");

  std::vector<double> caps;
  for (double cap : diag_trace_values(sample_lines(sample), "ambient", "fps_cap")) {
    // Caps of 0 or less are left out so that they cannot pull the median down.
    if (cap > 0.0) caps.push_back(cap);
  }

  Json summary = Json::object();
  summary["ambient_trace_count"] = whole_at(ambient_total, "count");
  summary["ambient_total_p95_ms"] = number_at(ambient_total, "p95_ms");
  summary["ambient_gap_p95_ms"] = number_at(object_at(metrics, "ambient_gap_ms"), "p95_ms");
  summary["ambient_output_hz"] = number_at(rates, "ambient_output_hz");
  summary["observed_fps_cap"] = caps.empty() ? 0.0 : round_decimals(median_of(caps), 3);
  summary["capture_trace_count"] = whole_at(capture, "count");
  summary["capture_p95_ms"] = number_at(capture, "p95_ms");
  summary["capture_sample_hz"] = number_at(rates, "capture_sample_hz");
  summary["hid_refresh_trace_count"] = whole_at(hid_refresh, "count");
  summary["hid_refresh_p95_ms"] = number_at(hid_refresh, "p95_ms");
  return summary;
}

}  // namespace brilvane
