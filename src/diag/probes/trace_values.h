#pragma once
// Reading the controller's trace lines: the numbers of one field on the lines of one tag, and the
// six timing metrics that every trace sample and the recent-log metrics summarise.
//
// Pure functions; any thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The numeric values of `field` on the lines that contain "[trace:<tag>]" (anywhere, case
// sensitive), in line and token order. A token counts when it begins with "<field>="; its value is
// the text after the first "=", with trailing ',' and ';' removed and then one trailing "ms".
// Values that do not read as a finite decimal number are skipped.
std::vector<double> diag_trace_values(const std::vector<std::string>& lines, std::string_view tag,
                                      std::string_view field);

// The first numeric value of `field` on one line, read like diag_trace_values; none when the line
// has no such token that reads as a finite number.
std::optional<double> diag_line_value(std::string_view line, std::string_view field);

// The busy times of the ambient sends in `lines`, in line order: on each "[trace:ambient]" line
// with a total_ms, that total less the line's pause_ms (the sender's own time between the packets,
// which a line without it did not report), at least 0.0. What is left are the waits for the port
// and the writes: what other users of the port can slow.
std::vector<double> diag_ambient_busy_values(const std::vector<std::string>& lines);

// The write time of each ambient send in `lines`, in line order: on each "[trace:ambient]" line
// with a tx02_ms or tx03_ms, the larger of the two colour packets' writes.
std::vector<double> diag_ambient_write_values(const std::vector<std::string>& lines);

// The "lines" of a trace sample as texts (other values in their JSON form); none when the sample
// is no record or has no list there.
std::vector<std::string> sample_lines(const Json& sample);

struct TraceMetric {
  const char* key;    // the metric's key in a sample's "metrics"
  const char* tag;    // the trace tag it is read from
  const char* field;  // the field of that tag
};

// The metrics of a trace sample, in record order.
inline constexpr std::array<TraceMetric, 6> TRACE_METRICS = {{
    {"capture_ms", "capture", "ms"},
    {"ambient_gap_ms", "ambient", "gap_ms"},
    {"ambient_total_ms", "ambient", "total_ms"},
    {"ambient_tx02_ms", "ambient", "tx02_ms"},
    {"ambient_tx03_ms", "ambient", "tx03_ms"},
    {"hid_refresh_ms", "hid_refresh", "ms"},
}};

// One DiagMsSummary per metric of TRACE_METRICS, keyed and ordered like it.
Json diag_trace_metrics(const std::vector<std::string>& lines);

}  // namespace brilvane
