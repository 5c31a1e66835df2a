#pragma once
// The trace lines of the HID output: the send report written after a worker completed a tagged
// task, and the error report written after a failed write. The diagnostics read these fields back
// by name ("gap_ms=12.500"), so names, order and the three-decimal form are fixed.
//
// Plain functions without state; any thread may call them (the workers' callbacks do).
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/output/hid_payload_task.h"
#include "app/controller/trace_writer.h"

namespace brilvane {

// The fields of the send report of `task`: the task's own trace_fields in their order (as text),
// then gap_ms and total_ms, then tx02_ms / tx03_ms for the packets labelled "0x02" / "0x03" that
// have a write time (a later label of the same name wins), then pause_ms, the sender's own time
// between the packets that total_ms holds, for a task of more than one packet. A field the task
// already holds under one of these names keeps its place and takes the new value. None when the
// task has no trace tag. The task itself is never changed: the same task is reported again after
// every repetition.
std::optional<TraceFields> hid_send_report_fields(const HIDPayloadTask& task, double gap_ms, double total_ms,
                                                  const std::vector<double>& packet_ms, double pause_ms);

// The field the combined worker's ambient send reports end with: how many ambient tasks that worker
// has sent since the controller was made. Two reports of a sample give the sends the strip got
// between them, however many reports the trace's rate limit held back.
inline constexpr const char* HID_SEND_COUNT_FIELD = "sends";

// A send that waited for the port this share of its task's frame or more (inclusive) came visibly
// late: something else held the port (a background rescan of missing routes, a command).
inline constexpr double HELD_SEND_FRAME_SHARE = 0.5;

// The time of a send spent neither writing its packets nor pausing between them: its wait for the
// port, at least 0.
double hid_send_port_wait_ms(double total_ms, const std::vector<double>& packet_ms, double pause_ms);

// Whether a send of `task` (a repeating task: interval_s above 0) waited HELD_SEND_FRAME_SHARE of
// its frame or more for the port. Its report is a stutter the diagnostics look for, and passes
// the trace's rate limit.
bool hid_send_held_up(const HIDPayloadTask& task, double total_ms, const std::vector<double>& packet_ms,
                      double pause_ms);

// Tag and fields of the error report: role, then the name of the error's type.
inline constexpr const char* HID_WORKER_ERROR_TAG = "hid_worker_error";
TraceFields hid_worker_error_fields(const std::string& role, const std::exception& error);

}  // namespace brilvane
