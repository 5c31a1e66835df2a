/*
 * Runs a worker against a fake HID transport and checks the order in which its two sources of work
 * are written. Queued priority tasks go out once each, then the latest task is sent again and
 * again at its interval. The endpoint has to be set before work is submitted, as changing it drops
 * the latest task. Callbacks may run while the test thread is busy, so shared values are atomic or
 * guarded by a lock.
 */
#include "app/hid_port_worker.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_transports.h"

namespace brilvane {
namespace {

using testing::FakeHIDTransport;

HIDPayloadTaskPtr task_of(uint8_t marker, double interval_s = 0.0) {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = {{marker}};
  task->interval_s = interval_s;
  return task;
}

// Polls up to 400 times with 5 ms between tries, about two seconds in all, and returns false if
// the condition never came true, so a stuck worker fails the test and doesn't hang it.
template <class Predicate>
bool wait_until(Predicate done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(HIDPortWorker, PriorityTasksGoFirstAndTheLatestRepeats) {
  // Declared before the worker, so they are destroyed after it: the on_sent callback holds
  // references to both.
  std::mutex mutex;
  std::vector<double> gaps;
  HIDPortWorker worker("combined", {.on_sent = [&](const std::string& role, const HIDPayloadTask&, double gap_ms,
                                                   double, const std::vector<double>& packet_ms) {
                                      EXPECT_EQ(role, "combined");
                                      EXPECT_EQ(packet_ms.size(), 1u);
                                      std::lock_guard lock(mutex);
                                      gaps.push_back(gap_ms);
                                    }});
  auto transport = std::make_shared<FakeHIDTransport>();
  worker.submit_latest(task_of(9));  // no endpoint yet: dropped by the endpoint change
  worker.set_endpoint(transport, std::make_shared<const Device>());
  EXPECT_EQ(worker.latest_task(), nullptr);
  worker.enqueue_priority(task_of(1));
  worker.enqueue_priority(task_of(2));
  worker.submit_latest(task_of(3, 0.01));
  worker.submit_latest(std::make_shared<HIDPayloadTask>());  // no packets: ignored
  worker.start();
  // Five sends cover the two priority tasks and at least three repeats of task 3, which was
  // submitted once.
  ASSERT_TRUE(wait_until([&] { return transport->sent().size() >= 5; }));
  worker.stop();
  const auto sent = transport->sent();
  EXPECT_EQ(sent[0], std::vector<uint8_t>{1});
  EXPECT_EQ(sent[1], std::vector<uint8_t>{2});
  for (size_t i = 2; i < sent.size(); ++i) EXPECT_EQ(sent[i], std::vector<uint8_t>{3});
  std::lock_guard lock(mutex);
  EXPECT_EQ(gaps.front(), -1.0) << "the first task after an endpoint change has no gap";
}

TEST(HIDPortWorker, FailedWriteDropsTheEndpointAndReports) {
  std::atomic<int> errors{0};
  HIDPortWorker worker("desk", {.on_error = [&](const std::string& role, const std::exception&) {
                                  EXPECT_EQ(role, "desk");
                                  ++errors;
                                }});
  auto transport = std::make_shared<FakeHIDTransport>();
  // Set before start, so the first write already fails.
  transport->fail_sends = true;
  worker.set_endpoint(transport, std::make_shared<const Device>());
  worker.submit_latest(task_of(1, 0.01));
  worker.start();
  ASSERT_TRUE(wait_until([&] { return errors > 0; }));
  worker.stop();
  EXPECT_EQ(errors, 1) << "no endpoint after the failure: nothing more is written";
  EXPECT_EQ(transport->disconnects, 1);
  EXPECT_EQ(worker.latest_task(), nullptr);
}

TEST(HIDPortWorker, ClearLatestKeepsQueuedTasks) {
  // This worker is never started, so nothing drains the queue while its state is read.
  HIDPortWorker worker("combined");
  worker.set_endpoint(std::make_shared<FakeHIDTransport>(), std::make_shared<const Device>());
  worker.enqueue_priority(task_of(1));
  worker.submit_latest(task_of(2));
  worker.clear_latest();
  EXPECT_EQ(worker.latest_task(), nullptr);
  EXPECT_EQ(worker.queued_tasks().size(), 1u);
  EXPECT_TRUE(worker.has_pending_or_busy());
  worker.clear_pending();
  EXPECT_FALSE(worker.has_pending_or_busy());
}

}  // namespace
}  // namespace brilvane
