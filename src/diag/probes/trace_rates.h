#pragma once
// Rates and the output path summary of a trace sample (DiagTraceSample).
//
// DiagEffectiveHz: {"ambient_output_hz", "capture_sample_hz"}, each rounded to 2 decimals.
// DiagOutputPathSummary: exactly ten keys in this order: ambient_trace_count,
// ambient_total_p95_ms, ambient_gap_p95_ms, ambient_output_hz, observed_fps_cap,
// capture_trace_count, capture_p95_ms, capture_sample_hz, hid_refresh_trace_count,
// hid_refresh_p95_ms. Counts are integers, everything else reals. Other summaries extend it.
//
// Every read of the sample is tolerant (diag/report_values.h); the sample is never changed.
// Pure functions; any thread.
#include <optional>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// Ambient gaps outside this range (milliseconds, both ends included) are no steady output; only
// samples whose lines carry no send count (reports of earlier versions) are read by their gaps.
inline constexpr double VALID_AMBIENT_GAP_MIN_MS = 8.0;
inline constexpr double VALID_AMBIENT_GAP_MAX_MS = 250.0;
// So many valid gaps make the ambient rate come from their median.
inline constexpr size_t MIN_VALID_AMBIENT_GAPS = 4;

// The median of the values (mean of the two middle ones for an even count); 0.0 for none.
double median_of(std::vector<double> values);

// The rate the strip got, in Hz: the sends it got while the sample was collected over the time it
// was collected (ambient_sends over ambient_send_span_s); for a sample without them, the sends
// between the first and the last ambient line that carry the send count (HID_SEND_COUNT_FIELD)
// over the time between those lines, and with only one such line (or none between which time
// passed) that send over the sample's duration (at least 0.001 s). None when the sample counted
// no sends and no line carries a count. The trace's rate limit holds most sends' lines back, so
// neither the lines nor their gaps count the sends: a rescan that holds the strip up for 800 ms
// leaves lines 20 ms apart around its one long gap.
std::optional<double> diag_counted_send_hz(const Json& sample);

// One effective rate in Hz of the sample for the metric `metric_key`, rounded to 2 decimals: for
// "ambient_gap_ms" the counted send rate (diag_counted_send_hz), or for lines without a count the
// inverse median of the valid gaps when there are enough; otherwise the inverse of the metric's
// average, or its count over the sample's duration (at least 0.001 s), or 0.0.
double diag_effective_hz(const Json& sample, std::string_view metric_key);

Json diag_effective_hz_summary(const Json& sample);

Json diag_output_path_summary(const Json& sample);

}  // namespace brilvane
