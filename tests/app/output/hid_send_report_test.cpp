// The trace fields written for a completed HID task and for a failed write.
#include "app/output/hid_send_report.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brilvane {
namespace {

HIDPayloadTask tagged_task(std::vector<std::string> labels, Json fields, std::string tag = "ambient") {
  HIDPayloadTask task;
  // Takes the number of packets from the labels, so it has to come before they are moved away on
  // the next line. The packets' contents play no part in the expected reports.
  task.packets.assign(labels.size(), std::vector<uint8_t>{1});
  task.packet_labels = std::move(labels);
  task.trace_tag = std::move(tag);
  task.trace_fields = std::move(fields);
  return task;
}

TEST(HidSendReport, AnUntaggedTaskHasNoReport) {
  HIDPayloadTask frame;
  frame.packets = {{1}};
  frame.packet_labels = {"frame"};
  frame.label = "combined_frame";
  // The trace tag was left at its default. Labels and packet times alone do not make a report.
  EXPECT_FALSE(hid_send_report_fields(frame, 5.0, 1.0, {0.5}, 0.0));
}

TEST(HidSendReport, FieldsFollowTheTasksOwnInOrderWithThreeDecimals) {
  struct Case {
    const char* name;
    HIDPayloadTask task;
    std::vector<double> packet_ms;
    // An ordered list of name and text, so the comparison checks the position of each field as
    // well as its value.
    TraceFields expected;
  };
  // The task's own numbers keep their form, 1.25 staying "1.25"; only the measured times are
  // written with three decimals.
  const Json ambient_fields = {{"mode", "screen"}, {"capture", "dxgi"}, {"render_ms", 1.25}, {"fps_cap", 30}};
  // All cases share one gap, total and pause, so 12.3456 becomes "12.346" and 10.4321 becomes
  // "10.432". The pause is listed when the task has two packets, even if only one of them was
  // timed, and left out when it has one. A label 0x02 gives the field tx02_ms.
  const std::vector<Case> cases = {
      {"both colour segments",
       tagged_task({"0x02", "0x03"}, ambient_fields),
       {0.5, 0.25},
       {{"mode", "screen"}, {"capture", "dxgi"}, {"render_ms", "1.25"}, {"fps_cap", "30"}, {"gap_ms", "-1.000"},
        {"total_ms", "12.346"}, {"tx02_ms", "0.500"}, {"tx03_ms", "0.250"}, {"pause_ms", "10.432"}}},
      {"only the first segment has a time",
       tagged_task({"0x02", "0x03"}, Json::object()),
       {0.5},
       {{"gap_ms", "-1.000"}, {"total_ms", "12.346"}, {"tx02_ms", "0.500"}, {"pause_ms", "10.432"}}},
      {"PC data channel request (one packet, no pause between packets)",
       tagged_task({"0x07"}, {{"reason", "start"}}, "ambient_channel"),
       {0.1},
       {{"reason", "start"}, {"gap_ms", "-1.000"}, {"total_ms", "12.346"}}},
      {"own timing fields keep their place and take the new values",
       tagged_task({"0x02"}, {{"tx02_ms", "old"}, {"mode", "music"}, {"gap_ms", "old"}}),
       {0.75},
       {{"tx02_ms", "0.750"}, {"mode", "music"}, {"gap_ms", "-1.000"}, {"total_ms", "12.346"}}},
      {"a repeated label leaves the later time",
       tagged_task({"0x02", "0x02"}, Json::object()),
       {0.1, 0.2},
       {{"gap_ms", "-1.000"}, {"total_ms", "12.346"}, {"tx02_ms", "0.200"}, {"pause_ms", "10.432"}}},
      {"an own pause field keeps its place",
       tagged_task({"0x02", "0x03"}, {{"pause_ms", "old"}, {"mode", "music"}}),
       {0.5, 0.25},
       {{"pause_ms", "10.432"}, {"mode", "music"}, {"gap_ms", "-1.000"}, {"total_ms", "12.346"}, {"tx02_ms", "0.500"},
        {"tx03_ms", "0.250"}}},
  };
  for (const Case& c : cases) {
    const auto fields = hid_send_report_fields(c.task, -1.0, 12.3456, c.packet_ms, 10.4321);
    ASSERT_TRUE(fields) << c.name;
    EXPECT_EQ(*fields, c.expected) << c.name;
  }
}

TEST(HidSendReport, RepeatedReportsOfOneTaskDoNotCarryEachOthersTimes) {
  const HIDPayloadTask task = tagged_task({"0x02", "0x03"}, {{"mode", "screen"}});
  const auto first = hid_send_report_fields(task, -1.0, 20.0, {1.0, 2.0}, 10.0);
  // Only one packet time this time: a tx03_ms field here could only have leaked from the first
  // report.
  const auto second = hid_send_report_fields(task, 33.3, 21.0, {3.0}, 11.0);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->size(), 5u);  // mode, gap_ms, total_ms, tx02_ms, pause_ms
  EXPECT_EQ(second->at(1).second, "33.300");
  // The report is built on a copy; the task's own fields gain no timing entries.
  EXPECT_EQ(task.trace_fields, (Json{{"mode", "screen"}}));
}

// A send that waited half its frame or more for the port (a rescan held it) passes the trace's rate
// limit; one slow of its own writes, or a one-shot task, does not.
TEST(HidSendReport, ASendHeldUpForHalfAFrameOrMore) {
  HIDPayloadTask frame = tagged_task({"0x02", "0x03"}, Json::object());
  // A frame of 33.333 ms, so the limit is 16.667 ms. The wait is the total less the writes and the
  // pause: 26.687 - 0.02 - 10 = 16.667 reaches it, while 26.686 gives 16.666 and does not.
  frame.interval_s = 1.0 / 30.0;
  const struct {
    const char* what;
    double total_ms;
    std::vector<double> packet_ms;
    double pause_ms;
    bool held_up;
  } cases[] = {
      {"a send of microseconds", 10.02, {0.01, 0.01}, 10.0, false},
      {"held through a rescan of 360 ms", 359.633, {0.006, 0.004}, 10.0, true},
      {"half a frame exactly", 26.687, {0.01, 0.01}, 10.0, true},
      {"just under half a frame", 26.686, {0.01, 0.01}, 10.0, false},
      {"writes of 60 ms are its own", 130.0, {60.0, 60.0}, 10.0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hid_send_held_up(frame, c.total_ms, c.packet_ms, c.pause_ms), c.held_up) << c.what;
  }
  // 5 - 6 - 1 would be -2; the wait is cut off at zero.
  EXPECT_DOUBLE_EQ(hid_send_port_wait_ms(5.0, {3.0, 3.0}, 1.0), 0.0) << "never below zero";
  HIDPayloadTask once = frame;
  once.interval_s = 0.0;
  // Half of a zero interval is zero, which any wait would reach, so one-shot tasks have to be
  // ruled out separately.
  EXPECT_FALSE(hid_send_held_up(once, 359.633, {0.006, 0.004}, 10.0)) << "a one-shot task has no frame";
}

TEST(HidSendReport, TheErrorReportNamesTheRoleAndTheErrorType) {
  // Only the type of the error goes into the fields; its message does not appear.
  const TraceFields fields = hid_worker_error_fields("desk", std::runtime_error("hid not connected"));
  EXPECT_EQ(fields, (TraceFields{{"role", "desk"}, {"error", "std::runtime_error"}}));
}

}  // namespace
}  // namespace brilvane
