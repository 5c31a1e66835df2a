/*
 * Turns the timings of a completed task into key=value trace fields and judges whether the send
 * was held up by something other than its writes and pauses. Times are in milliseconds, while a
 * task's interval is in seconds.
 */
#include "app/output/hid_send_report.h"

#include <algorithm>
#include <utility>

#include "engine/error_text.h"
#include "utils/json_convert.h"

namespace brilvane {
namespace {

// An existing key keeps its position and takes the new value, so keys stay unique and in order of
// first appearance.
void set_field(TraceFields& fields, const std::string& key, std::string value) {
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == key; });
  if (found != fields.end()) {
    found->second = std::move(value);
  } else {
    fields.emplace_back(key, std::move(value));
  }
}

}  // namespace

std::optional<TraceFields> hid_send_report_fields(const HIDPayloadTask& task, double gap_ms, double total_ms,
                                                  const std::vector<double>& packet_ms, double pause_ms) {
  if (task.trace_tag.empty()) return std::nullopt;
  TraceFields fields;
  if (task.trace_fields.is_object()) {
    for (const auto& [key, value] : task.trace_fields.items()) set_field(fields, key, text_of(value));
  }
  // Set after the task's own fields, so a measured value replaces a trace field of the same name.
  set_field(fields, "gap_ms", format_fixed(gap_ms, 3));
  set_field(fields, "total_ms", format_fixed(total_ms, 3));
  // Labels and times are paired by position; the shorter list sets the limit, so neither is read
  // past its end.
  const size_t timed = std::min(task.packet_labels.size(), packet_ms.size());
  for (size_t i = 0; i < timed; ++i) {
    if (task.packet_labels[i] == "0x02") set_field(fields, "tx02_ms", format_fixed(packet_ms[i], 3));
    if (task.packet_labels[i] == "0x03") set_field(fields, "tx03_ms", format_fixed(packet_ms[i], 3));
  }
  if (task.packets.size() > 1) set_field(fields, "pause_ms", format_fixed(pause_ms, 3));
  return fields;
}

// What remains of the total after writes and pauses: 12 ms in total with writes of 2 and 3 and a
// pause of 4 leaves 3 ms. Never negative.
double hid_send_port_wait_ms(double total_ms, const std::vector<double>& packet_ms, double pause_ms) {
  double own = pause_ms;
  for (double ms : packet_ms) own += ms;
  return std::max(0.0, total_ms - own);
}

bool hid_send_held_up(const HIDPayloadTask& task, double total_ms, const std::vector<double>& packet_ms,
                      double pause_ms) {
  // A task without a period has no frame time to compare with, so it never counts as held up.
  return task.interval_s > 0.0 &&
         hid_send_port_wait_ms(total_ms, packet_ms, pause_ms) >= HELD_SEND_FRAME_SHARE * task.interval_s * 1000.0;
}

TraceFields hid_worker_error_fields(const std::string& role, const std::exception& error) {
  return {{"role", role}, {"error", qualified_error_type_name(error)}};
}

}  // namespace brilvane
