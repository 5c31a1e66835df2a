/*
 * Pulls numbers out of trace lines of the form "[trace:tag] field=value". Lines are picked by
 * their marker, split at white space, and matched token by token; the other functions build on
 * that one scanner. Tokens that do not read as finite numbers are skipped, so a damaged line costs
 * only its own values. The metrics and the per-send figures differ in how they treat repeats: the
 * metrics take every matching token, while a per-send function gives at most one value for a line.
 */
#include "diag/probes/trace_values.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "diag/probes/ms_summary.h"

namespace brilvane {
namespace {

bool is_token_gap(char c) { return is_ascii_space(c); }

// The value of a "<field>=" token, or none when it does not read as a finite number.
std::optional<double> token_value(std::string_view token) {
  // Separators go before the unit, as they follow it: "gap_ms=16.7ms," becomes "16.7ms,", then
  // "16.7ms", then "16.7".
  std::string_view text = token.substr(token.find('=') + 1);
  while (!text.empty() && (text.back() == ',' || text.back() == ';')) text.remove_suffix(1);
  if (text.size() >= 2 && text.substr(text.size() - 2) == "ms") text.remove_suffix(2);
  const std::optional<double> number = to_double(Json(std::string(text)));
  // Infinite and not-a-number values are refused here, as one of them would spoil any sum or
  // average made later.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

// Appends the values of the line's "<field>=" tokens (`prefix` holds the "=") in token order.
void append_line_values(std::string_view line, std::string_view prefix, std::vector<double>& values) {
  std::string_view rest(line);
  while (!rest.empty()) {
    size_t start = 0;
    while (start < rest.size() && is_token_gap(rest[start])) ++start;
    size_t end = start;
    while (end < rest.size() && !is_token_gap(rest[end])) ++end;
    const std::string_view token = rest.substr(start, end - start);
    // Drops the leading gap and the token together, so each round shortens the rest and the loop
    // ends; trailing white space gives an empty token that matches no field.
    rest.remove_prefix(end);
    // Compared from the start of the token, so "ms=" does not pick up "total_ms=30".
    if (token.substr(0, prefix.size()) != prefix) continue;
    if (const std::optional<double> value = token_value(token)) values.push_back(*value);
  }
}

// The closing bracket is part of the marker, so a tag does not match a longer one that begins with
// it.
std::string trace_marker(std::string_view tag) { return "[trace:" + std::string(tag) + "]"; }

// The value `value_of` finds on each "[trace:ambient]" line, in line order; a line it finds none on
// gives none.
template <class ValueOf>
std::vector<double> per_ambient_send(const std::vector<std::string>& lines, ValueOf value_of) {
  const std::string marker = trace_marker("ambient");
  std::vector<double> values;
  for (const std::string& line : lines) {
    if (line.find(marker) == std::string::npos) continue;
    if (const std::optional<double> value = value_of(line)) values.push_back(*value);
  }
  return values;
}

}  // namespace

std::vector<double> diag_trace_values(const std::vector<std::string>& lines, std::string_view tag,
                                      std::string_view field) {
  const std::string marker = trace_marker(tag);
  const std::string prefix = std::string(field) + "=";
  std::vector<double> values;
  for (const std::string& line : lines) {
    // A line that repeats the field adds a value for each token, so the result can be longer than
    // the number of lines.
    if (line.find(marker) != std::string::npos) append_line_values(line, prefix, values);
  }
  return values;
}

std::optional<double> diag_line_value(std::string_view line, std::string_view field) {
  std::vector<double> values;
  append_line_values(line, std::string(field) + "=", values);
  if (values.empty()) return std::nullopt;
  // The first readable value wins: if the first token of the field is damaged, a later one on the
  // line is used.
  return values.front();
}

std::vector<double> diag_ambient_busy_values(const std::vector<std::string>& lines) {
  return per_ambient_send(lines, [](std::string_view line) -> std::optional<double> {
    const std::optional<double> total = diag_line_value(line, "total_ms");
    if (!total) return std::nullopt;
    // Total 30 with pause 4 gives 26. A missing pause counts as 0, but a missing total drops the
    // line, since there is nothing to subtract from.
    return std::max(0.0, *total - diag_line_value(line, "pause_ms").value_or(0.0));
  });
}

std::vector<double> diag_ambient_write_values(const std::vector<std::string>& lines) {
  return per_ambient_send(lines, [](std::string_view line) -> std::optional<double> {
    std::vector<double> packets;
    append_line_values(line, "tx02_ms=", packets);
    append_line_values(line, "tx03_ms=", packets);
    if (packets.empty()) return std::nullopt;
    // The slower packet stands for the send: 3.1 and 4.6 give 4.6, not their sum.
    return *std::max_element(packets.begin(), packets.end());
  });
}

std::vector<std::string> sample_lines(const Json& sample) {
  std::vector<std::string> texts;
  // A sample of the wrong shape reads as one without lines, so callers need no checks of their
  // own.
  if (!sample.is_object()) return texts;
  const auto lines = sample.find("lines");
  if (lines == sample.end() || !lines->is_array()) return texts;
  texts.reserve(lines->size());
  for (const Json& line : *lines) texts.push_back(text_of(line));
  return texts;
}

Json diag_trace_metrics(const std::vector<std::string>& lines) {
  Json metrics = Json::object();
  for (const TraceMetric& metric : TRACE_METRICS) {
    // Each metric in the table gets its key even when no line matches; its summary is then made
    // from an empty list.
    metrics[metric.key] = diag_ms_summary(diag_trace_values(lines, metric.tag, metric.field));
  }
  return metrics;
}

}  // namespace brilvane
