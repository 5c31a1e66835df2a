// The port schedule's decisions at exact instants: which packet goes next, how long to wait, how
// the latest task keeps its period grid, and what clears and books do.
#include "app/output/hid_port_schedule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brilvane {
namespace {

using Result = HIDPortSchedule::Booking::Result;

HIDPayloadTaskPtr make_task(std::string label, int packets = 1, double interval_s = 0.0,
                            double packet_interval_s = 0.0) {
  auto task = std::make_shared<HIDPayloadTask>();
  for (int i = 0; i < packets; ++i) task->packets.push_back({static_cast<uint8_t>(i + 1)});
  task->interval_s = interval_s;
  task->packet_interval_s = packet_interval_s;
  task->label = std::move(label);
  return task;
}

// Chooses at `now` and, when a packet was chosen, books its write as done at `now`.
HIDPortSchedule::Choice take(HIDPortSchedule& schedule, double now, Result* result = nullptr) {
  HIDPortSchedule::Choice choice = schedule.choose(now, true);
  if (choice.task) {
    if (choice.send_t0 <= 0.0) choice.send_t0 = now;
    const Result booked = schedule.book_packet(choice, 1.0, now).result;
    if (result) *result = booked;
  }
  return choice;
}

std::string label_of(const HIDPortSchedule::Choice& choice) { return choice.task ? choice.task->label : "-"; }

TEST(HIDPortSchedule, WithoutEndpointNothingIsTakenAndThePassWaitsLonger) {
  HIDPortSchedule schedule;
  schedule.enqueue(make_task("p"));
  const auto choice = schedule.choose(100.0, false);
  EXPECT_FALSE(choice.task);
  EXPECT_DOUBLE_EQ(choice.wait_s, HIDPortSchedule::NO_ENDPOINT_WAIT_S);
  EXPECT_EQ(schedule.queued().size(), 1u);
}

TEST(HIDPortSchedule, PriorityTasksGoBeforeALatestTaskThatIsLessThan25msLate) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 0.05), 100.0);
  for (const char* name : {"p1", "p2", "p3", "p4"}) schedule.enqueue(make_task(name));
  // 20 ms late: due but not overdue, so even a fourth priority task goes first.
  for (const char* name : {"p1", "p2", "p3", "p4"}) EXPECT_EQ(label_of(take(schedule, 100.02)), name);
  EXPECT_EQ(schedule.priority_burst(), 4);
  EXPECT_EQ(label_of(take(schedule, 100.02)), "latest");
  EXPECT_EQ(schedule.priority_burst(), 0);
}

TEST(HIDPortSchedule, AnOverdueLatestTaskGoesAfterThreePriorityTasks) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 0.05), 100.0);
  for (const char* name : {"p1", "p2", "p3", "p4", "p5"}) schedule.enqueue(make_task(name));
  const double now = 100.0 + 0.025;  // exactly overdue
  std::string order;
  for (int i = 0; i < 6; ++i) order += label_of(take(schedule, now)) + " ";
  EXPECT_EQ(order, "p1 p2 p3 latest p4 p5 ");
}

TEST(HIDPortSchedule, ALatestTaskWithoutPeriodIsDueEveryPassButNeverOverdue) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 0.0), 100.0);
  EXPECT_EQ(label_of(take(schedule, 100.0)), "latest");
  EXPECT_EQ(label_of(take(schedule, 100.0)), "latest");
  for (const char* name : {"p1", "p2", "p3", "p4"}) schedule.enqueue(make_task(name));
  std::string order;
  for (int i = 0; i < 5; ++i) order += label_of(take(schedule, 105.0)) + " ";
  EXPECT_EQ(order, "p1 p2 p3 p4 latest ");
}

TEST(HIDPortSchedule, ThePacketGateHoldsOnlyALatestTaskThatHasAGapOfItsOwn) {
  HIDPortSchedule schedule;
  schedule.enqueue(make_task("gap-maker", 1, 0.0, 0.01));
  ASSERT_EQ(label_of(take(schedule, 100.0)), "gap-maker");
  EXPECT_DOUBLE_EQ(schedule.packet_gate_due_ts(), 100.01);

  schedule.submit_latest(make_task("gapped", 1, 0.05, 0.01), 100.0);
  HIDPortSchedule::Choice held = schedule.choose(100.004, true);
  EXPECT_FALSE(held.task);
  EXPECT_NEAR(held.wait_s, 0.006, 1e-9);

  // A priority task is not held by the gap.
  schedule.enqueue(make_task("priority"));
  EXPECT_EQ(label_of(take(schedule, 100.004)), "priority");
  EXPECT_EQ(label_of(take(schedule, 100.01)), "gapped");

  // A latest task without a gap of its own ignores the gap an earlier task left.
  HIDPortSchedule other;
  other.enqueue(make_task("gap-maker", 1, 0.0, 0.01));
  take(other, 200.0);
  other.submit_latest(make_task("plain", 1, 0.05, 0.0), 200.0);
  EXPECT_EQ(label_of(take(other, 200.001)), "plain");
}

TEST(HIDPortSchedule, AnOverdueLatestTaskHeldByTheGapHoldsBackThePriorityTasksToo) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 0.05, 0.01), 100.0);
  for (const char* name : {"p1", "p2", "p3", "p4"}) schedule.enqueue(make_task(name, 1, 0.0, 0.01));
  for (const char* name : {"p1", "p2", "p3"}) EXPECT_EQ(label_of(take(schedule, 100.03)), name);
  const auto held = schedule.choose(100.035, true);  // p3 left a gap until 100.04
  EXPECT_FALSE(held.task);
  EXPECT_NEAR(held.wait_s, 0.005, 1e-9);
  EXPECT_EQ(label_of(take(schedule, 100.04)), "latest");
  EXPECT_EQ(label_of(take(schedule, 100.04)), "p4");
}

TEST(HIDPortSchedule, AnActiveTaskBlocksEverythingElseUntilItsLastPacket) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 0.0), 100.0);
  schedule.enqueue(make_task("two", 2, 0.0, 0.01));
  // The queue goes first; "two" becomes the active task after its first packet.
  Result result{};
  const auto first = take(schedule, 100.0, &result);
  ASSERT_EQ(label_of(first), "two");
  EXPECT_EQ(result, Result::more_packets);
  schedule.enqueue(make_task("queued-meanwhile"));

  const auto waiting = schedule.choose(100.005, true);
  EXPECT_FALSE(waiting.task);
  EXPECT_NEAR(waiting.wait_s, 0.005, 1e-9);

  const auto second = take(schedule, 100.01, &result);
  EXPECT_EQ(label_of(second), "two");
  EXPECT_EQ(second.packet_index, 1u);
  EXPECT_DOUBLE_EQ(second.send_t0, 100.0);
  EXPECT_EQ(result, Result::task_complete);
  EXPECT_EQ(label_of(take(schedule, 100.01)), "queued-meanwhile");
}

TEST(HIDPortSchedule, WaitsForADueTimeAreBoundedTo20msAndHalfAMillisecond) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 1.0), 100.0);
  take(schedule, 100.0);  // next due 101.0
  EXPECT_DOUBLE_EQ(schedule.choose(100.5, true).wait_s, 0.02);
  EXPECT_DOUBLE_EQ(schedule.choose(100.99999, true).wait_s, 0.0005);
  HIDPortSchedule idle;
  EXPECT_DOUBLE_EQ(idle.choose(100.0, true).wait_s, HIDPortSchedule::IDLE_WAIT_S);
}

TEST(HIDPortSchedule, ALateSendMovesToTheNextPointOfThePeriodGrid) {
  struct Case {
    double taken_at;
    double next_due;
  };
  for (const Case& c : {Case{100.10, 100.15}, Case{100.12, 100.15}, Case{100.27, 100.30}, Case{100.30, 100.35}}) {
    HIDPortSchedule schedule;
    schedule.submit_latest(make_task("latest", 1, 0.05), 100.10);
    ASSERT_EQ(label_of(take(schedule, c.taken_at)), "latest");
    EXPECT_NEAR(schedule.next_due_ts(), c.next_due, 1e-9) << "taken at " << c.taken_at;
  }
}

TEST(HIDPortSchedule, ANewLatestTaskKeepsThePhaseUnlessItsPeriodIsLonger) {
  struct Case {
    double old_period;
    double new_period;
    double next_due;  // after the old task was taken at 100.0 and the new one submitted at 100.01
  };
  const double thirty = 1.0 / 30.0;
  for (const Case& c : {Case{thirty, thirty, 100.0 + thirty}, Case{0.05, thirty, 100.05},
                        Case{thirty, 0.05, 100.06}, Case{0.05, 0.0505, 100.05}}) {
    HIDPortSchedule schedule;
    schedule.submit_latest(make_task("old", 1, c.old_period), 100.0);
    EXPECT_DOUBLE_EQ(schedule.next_due_ts(), 100.0);  // the first task is due at once
    take(schedule, 100.0);
    schedule.submit_latest(make_task("new", 1, c.new_period), 100.01);
    EXPECT_NEAR(schedule.next_due_ts(), c.next_due, 1e-9) << c.old_period << " -> " << c.new_period;
  }
}

TEST(HIDPortSchedule, ATwoPacketLatestTaskKeepsItsGapAndItsGrid) {
  HIDPortSchedule schedule;
  const double period = 1.0 / 30.0;
  schedule.submit_latest(make_task("ambient", 2, period, 0.01), 100.0);
  auto first = schedule.choose(100.0, true);
  first.send_t0 = 100.0;
  ASSERT_EQ(schedule.book_packet(first, 0.4, 100.001).result, Result::more_packets);
  EXPECT_FALSE(schedule.choose(100.0105, true).task);  // 10 ms after the first write ended
  auto second = schedule.choose(100.0111, true);
  ASSERT_EQ(second.packet_index, 1u);
  const auto booking = schedule.book_packet(second, 0.6, 100.012);
  EXPECT_EQ(booking.result, Result::task_complete);
  EXPECT_EQ(booking.packet_ms, (std::vector<double>{0.4, 0.6}));
  EXPECT_NEAR(schedule.next_due_ts(), 100.0 + period, 1e-9);
}

// The pause is the sender's own time between a task's packets: from one packet's books to the pass
// that takes the next, a late wake-up included; waits for the port and the writes lie outside it.
TEST(HIDPortSchedule, ATaskReportsItsPausesBetweenPacketsApartFromItsWrites) {
  HIDPortSchedule schedule;
  schedule.enqueue(make_task("three", 3, 0.0, 0.01));
  auto first = schedule.choose(100.0, true);
  first.send_t0 = 100.0;
  EXPECT_DOUBLE_EQ(first.pause_ms, 0.0);
  ASSERT_EQ(schedule.book_packet(first, 0.1, 100.2).result, Result::more_packets);  // 200 ms for the port
  EXPECT_FALSE(schedule.choose(100.205, true).task);
  auto second = schedule.choose(100.2135, true);  // woke 3.5 ms after the 10 ms gap
  ASSERT_EQ(second.packet_index, 1u);
  ASSERT_EQ(schedule.book_packet(second, 0.1, 100.3).result, Result::more_packets);
  auto third = schedule.choose(100.31, true);
  ASSERT_EQ(third.packet_index, 2u);
  const auto booking = schedule.book_packet(third, 0.1, 100.4);
  ASSERT_EQ(booking.result, Result::task_complete);
  EXPECT_NEAR(booking.pause_ms, 13.5 + 10.0, 1e-6);
}

TEST(HIDPortSchedule, AReplacedLatestTaskFinishesItsPacketsFirst) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("old", 2, 0.05), 100.0);
  Result result{};
  take(schedule, 100.0, &result);
  ASSERT_EQ(result, Result::more_packets);
  schedule.submit_latest(make_task("new", 2, 0.05), 100.001);
  const auto rest = take(schedule, 100.002, &result);
  EXPECT_EQ(label_of(rest), "old");
  EXPECT_EQ(result, Result::task_complete);
  EXPECT_FALSE(schedule.choose(100.003, true).task);  // the new task waits for its due time
  EXPECT_EQ(label_of(take(schedule, 100.05)), "new");
}

TEST(HIDPortSchedule, ClearsAdvanceTheGenerationAndDiscardTheBooksOfAWriteInFlight) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 2, 0.05), 100.0);
  schedule.enqueue(make_task("queued"));
  schedule.enqueue(make_task("in-flight"));

  // drop_latest keeps the queue; it reports whether latest work was pending.
  EXPECT_TRUE(schedule.drop_latest());
  EXPECT_EQ(schedule.clear_generation(), 1u);
  EXPECT_FALSE(schedule.latest_task());
  EXPECT_EQ(schedule.queued().size(), 2u);
  EXPECT_FALSE(schedule.drop_latest());
  EXPECT_EQ(schedule.clear_generation(), 2u);

  const auto queued = schedule.choose(100.0, true);
  ASSERT_EQ(label_of(queued), "queued");
  auto in_flight = schedule.choose(100.0, true);  // chosen, then cleared before its books
  schedule.drop_all();
  EXPECT_TRUE(schedule.queued().empty());
  EXPECT_EQ(schedule.book_packet(in_flight, 1.0, 100.0).result, Result::discarded);
  EXPECT_FALSE(schedule.active_task());
  EXPECT_DOUBLE_EQ(schedule.packet_gate_due_ts(), 0.0);

  // The first latest task after a clear is due at once.
  schedule.submit_latest(make_task("after", 1, 0.05), 300.0);
  EXPECT_DOUBLE_EQ(schedule.next_due_ts(), 300.0);
}

TEST(HIDPortSchedule, AOneShotTaskChosenByAStoppingSenderGoesBackToTheFront) {
  HIDPortSchedule schedule;
  schedule.submit_latest(make_task("latest", 1, 0.05), 100.0);
  schedule.enqueue(make_task("power"));
  schedule.enqueue(make_task("mode"));
  const auto unsent = schedule.choose(100.0, true);
  ASSERT_EQ(label_of(unsent), "power");
  schedule.return_unsent(unsent);
  EXPECT_EQ(schedule.priority_burst(), 0);
  EXPECT_EQ(label_of(take(schedule, 100.0)), "power");
  EXPECT_EQ(label_of(take(schedule, 100.0)), "mode");

  // The latest task is never queued back; a task dropped by a clear stays dropped.
  const auto latest = schedule.choose(100.0, true);
  ASSERT_EQ(label_of(latest), "latest");
  schedule.return_unsent(latest);
  EXPECT_TRUE(schedule.queued().empty());
  schedule.enqueue(make_task("cleared"));
  const auto cleared = schedule.choose(100.0, true);
  schedule.drop_all();
  schedule.return_unsent(cleared);
  EXPECT_TRUE(schedule.queued().empty());
}

}  // namespace
}  // namespace brilvane
