#pragma once
// Rates and the output path summary of a trace sample (DiagTraceSample).
//
// DiagEffectiveHz: {"ambient_output_hz", "capture_sample_hz"}, each rounded to 2 decimals.
// DiagOutputPathSummary: exactly ten keys in this order: ambient_trace_count,
// ambient_total_p95_ms, ambient_gap_p95_ms, ambient_output_hz, observed_fps_cap,
// capture_trace_count, capture_p95_ms, capture_sample_hz, hid_refresh_trace_count,
// hid_refresh_p95_ms. Counts are integers, everything else reals. Other summaries extend it.
//
// Every read of the sample is tolerant (record_reading.h); the sample is never changed.
// Pure functions; any thread.
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// Ambient gaps outside this range (milliseconds, both ends included) are no steady output.
inline constexpr double VALID_AMBIENT_GAP_MIN_MS = 8.0;
inline constexpr double VALID_AMBIENT_GAP_MAX_MS = 250.0;
// So many valid gaps make the ambient rate come from their median.
inline constexpr size_t MIN_VALID_AMBIENT_GAPS = 4;

// The median of the values (mean of the two middle ones for an even count); 0.0 for none.
double median_of(std::vector<double> values);

// One effective rate in Hz of the sample for the metric `metric_key`: for "ambient_gap_ms" the
// inverse median of the valid gaps of the lines when there are enough; otherwise the inverse of
// the metric's average, or its count over the sample's duration (at least 0.001 s), or 0.0.
double diag_effective_hz(const Json& sample, std::string_view metric_key);

Json diag_effective_hz_summary(const Json& sample);

Json diag_output_path_summary(const Json& sample);

}  // namespace brilvane
