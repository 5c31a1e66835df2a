/*
 * Reduces lists of millisecond values to one summary record. The overload for outside values only
 * picks out what reads as a number and hands the result to the overload for reals, which drops
 * non-finite values before it counts, sums or ranks. The percentile functions take their list by
 * value, so sorting or erasing in them leaves the caller's order intact.
 */
#include "diag/probes/ms_summary.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "utils/decimal_round.h"

namespace brilvane {

double diag_percentile(std::vector<double> values, double percentile) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double fraction = std::max(0.0, std::min(1.0, percentile));
  // With eight values and 0.95, 7 * 0.95 = 6.65 rounds to index 7, the largest; with twenty, 19 *
  // 0.95 = 18.05 gives index 18, the second largest.
  const double position = std::nearbyint(static_cast<double>(values.size() - 1) * fraction);
  const auto index = static_cast<size_t>(clamp_to_int(position, 0, static_cast<int64_t>(values.size() - 1)));
  return values[index];
}

double diag_percentile_without_slowest(std::vector<double> values, double percentile) {
  if (values.size() < 2) return 0.0;
  values.erase(std::max_element(values.begin(), values.end()));
  return diag_percentile(std::move(values), percentile);
}

Json diag_ms_summary(const std::vector<double>& values) {
  // A NaN would break the ordering that the sort and max_element rely on, and one infinity would
  // swamp the mean.
  std::vector<double> accepted;
  accepted.reserve(values.size());
  for (double value : values) {
    if (std::isfinite(value)) accepted.push_back(value);
  }
  Json summary = Json::object();
  summary["count"] = static_cast<int64_t>(accepted.size());
  if (accepted.empty()) {
    summary["avg_ms"] = 0.0;
    summary["p95_ms"] = 0.0;
    summary["max_ms"] = 0.0;
    return summary;
  }
  double sum = 0.0;
  for (double value : accepted) sum += value;
  summary["avg_ms"] = round_decimals(sum / static_cast<double>(accepted.size()), 3);
  summary["p95_ms"] = round_decimals(diag_percentile(accepted, MS_SUMMARY_PERCENTILE), 3);
  summary["max_ms"] = round_decimals(*std::max_element(accepted.begin(), accepted.end()), 3);
  return summary;
}

Json diag_ms_summary(const Json& values) {
  std::vector<double> numbers;
  if (values.is_array()) {
    for (const Json& value : values) {
      if (value.is_array() || value.is_object()) continue;
      if (const std::optional<double> number = to_double(value)) numbers.push_back(*number);
    }
  }
  return diag_ms_summary(numbers);
}

}  // namespace brilvane
