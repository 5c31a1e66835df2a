#pragma once
// Millisecond statistics of the diagnostic records: the DiagMsSummary that every trace metric,
// latency and jitter record is made of, and the by-index percentile it uses.
//
// Pure functions; any thread.
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The 95th percentile of a summary.
inline constexpr double MS_SUMMARY_PERCENTILE = 0.95;

// The element of the sorted values at index round((n - 1) * percentile) (ties to even), the
// percentile first clamped into [0, 1]; no interpolation. 0.0 for no values.
double diag_percentile(std::vector<double> values, double percentile);

// The same percentile of the values with their largest one set aside, so that no single value
// decides it (of eight values the 95th percentile is the largest); 0.0 for fewer than two values.
double diag_percentile_without_slowest(std::vector<double> values, double percentile);

// {"count", "avg_ms", "p95_ms", "max_ms"} of the values: the mean, the 95th percentile and the
// largest, each rounded to 3 decimals and always written as reals. The all-zero record when there
// are no values.
Json diag_ms_summary(const std::vector<double>& values);

// The same over a list of outside values: numbers as they are, true and false as 1 and 0, texts
// that hold a decimal number as that number. Anything else, and non-finite numbers, is skipped
// (it only lowers the count). A value that is not a list counts as no values.
Json diag_ms_summary(const Json& values);

}  // namespace brilvane
