#pragma once
// One unit of HID output: the reports to write in order, their labels and their pacing.
//
// Tasks are built once by their maker and then shared read-only (HIDPayloadTaskPtr): a worker
// holds them by pointer, never copies or changes them, and compares them by identity, so one task
// object may be a worker's latest task and its active task at the same time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

struct HIDPayloadTask {
  // The reports, each handed whole to the transport's send. Workers refuse a task without any.
  std::vector<std::vector<uint8_t>> packets;
  // One label per packet by position: "frame", "0x02", "0x03", "power", "mode", "0x07", "priority".
  std::vector<std::string> packet_labels;
  // Repeat period in seconds while the task is a worker's latest task; 0.0 or less: due on every
  // pass. A queued one-shot task goes out once whatever this holds.
  double interval_s = 0.0;
  // Pause in seconds after each packet before the next packet of this task, and before a following
  // latest task that has a pause of its own. 0.0: none.
  double packet_interval_s = 0.0;
  std::string label = "frame";
  // Tag of the trace line written after the task went out; empty: no line.
  std::string trace_tag;
  // Extra key=value pairs of that line, in order.
  Json trace_fields = Json::object();
};

using HIDPayloadTaskPtr = std::shared_ptr<const HIDPayloadTask>;

}  // namespace brilvane
