// The port worker's thread against the simulated controller: what goes out on the wire, what is
// reported, and what clears, endpoint changes, failed writes, stop and start do.
#include "app/output/hid_port_worker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/fake_clock.h"
#include "support/heap_mutex.h"
#include "support/simulated_ambient_controller.h"
#include "support/simulated_hid_bus.h"

namespace brilvane {
namespace {

using test::eventually;
using test::HeapMutex;
using Bytes = std::vector<uint8_t>;

HIDPayloadTaskPtr make_task(std::string label, std::vector<Bytes> packets, double interval_s = 0.0,
                            double packet_interval_s = 0.0) {
  auto task = std::make_shared<HIDPayloadTask>();
  task->packets = std::move(packets);
  task->interval_s = interval_s;
  task->packet_interval_s = packet_interval_s;
  task->label = std::move(label);
  return task;
}

// What the worker reported, from its thread.
class Reports {
 public:
  struct Sent {
    std::string role;
    std::string label;
    double gap_ms;
    double total_ms;
    std::vector<double> packet_ms;
    double pause_ms;
  };

  // The returned callback holds a bare pointer to this object and runs on the worker's thread, so
  // a Reports has to outlive the worker that uses it. The tests get this by declaring it ahead of
  // the worker, as locals are destroyed in reverse order.
  HIDSentCallback on_sent() {
    return [this](const std::string& role, const HIDPayloadTask& task, double gap_ms, double total_ms,
                  const std::vector<double>& packet_ms, double pause_ms) {
      std::lock_guard lock(mutex_);
      sent_.push_back({role, task.label, gap_ms, total_ms, packet_ms, pause_ms});
    };
  }
  // Hands out a copy taken under the lock, so a test can walk it while the worker goes on
  // appending. Two calls give two snapshots; since entries are only added, a list once seen
  // non-empty stays so.
  std::vector<Sent> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  size_t sent_count() const { return sent().size(); }
  std::vector<std::string> sent_labels() const {
    std::vector<std::string> labels;
    for (const Sent& s : sent()) labels.push_back(s.label);
    return labels;
  }

 private:
  mutable HeapMutex<> mutex_;
  std::vector<Sent> sent_;
};

// One route: a simulated controller on its own bus, an open transport and a device record.
struct Route {
  // The controller has to be on the bus before connect looks for its path. EXPECT is used because
  // the ASSERT macros return from the function, which a constructor does not allow.
  Route() {
    bus->attach(controller);
    EXPECT_TRUE(transport->connect(controller->path_text()));
  }
  // The bytes the controller received, without the report id.
  std::vector<Bytes> received() const {
    std::vector<Bytes> reports;
    // Skips the leading report id, so a task's packet {0x10} compares equal to what was received.
    // Each written report must hold at least that one byte, or begin() + 1 would lie past its end.
    for (const Bytes& written : controller->written()) reports.emplace_back(written.begin() + 1, written.end());
    return reports;
  }

  // Members are initialised in the order of declaration, so bus has to stay above transport, which
  // is built from it.
  std::shared_ptr<SimulatedHidBus> bus = std::make_shared<SimulatedHidBus>();
  std::shared_ptr<SimulatedAmbientController> controller = std::make_shared<SimulatedAmbientController>();
  std::shared_ptr<HIDTransport> transport = std::make_shared<HIDTransport>(std::nullopt, std::nullopt, bus);
  std::shared_ptr<const Device> device = std::make_shared<Device>(Device{.name = "strip"});
};

// A worker with the port's control lock, sending on a route and recording its reports.
class SendingWorker : public ::testing::Test {
 protected:
  // Whatever the caller put into on_sent and io_lock is overwritten here. The endpoint is set
  // before the loop starts, so a test can hand in work straight away without it being dropped for
  // want of a device. The reference stays valid until the next start() or the end of the fixture.
  HIDPortWorker& start(HIDPortWorkerOptions options = {}) {
    options.on_sent = reports.on_sent();
    options.io_lock = &io_lock;
    worker_ = std::make_unique<HIDPortWorker>("combined", std::move(options));
    worker_->set_endpoint(route.transport, route.device);
    worker_->start();
    return *worker_;
  }

  Route route;
  Reports reports;
  std::recursive_timed_mutex io_lock;

 private:
  // Declared last so that it is destroyed first: the worker's thread uses the route, the reports
  // and the lock above. Locals of a test body are gone even earlier, so callbacks that capture
  // them need an explicit stop at the end of the test.
  std::unique_ptr<HIDPortWorker> worker_;
};

TEST(HIDPortWorker, ANewWorkerIsIdle) {
  HIDPortWorker worker("combined");
  EXPECT_FALSE(worker.has_pending_or_busy());
  EXPECT_FALSE(worker.latest_task());
  EXPECT_EQ(worker.clear_generation(), 0u);
  EXPECT_FALSE(worker.is_running());
  // Neither a task without packets nor a null pointer may leave work behind. The loop is not
  // started here, so nothing else could have removed them before the checks.
  worker.submit_latest(make_task("empty", {}));
  worker.enqueue_priority(nullptr);
  EXPECT_FALSE(worker.latest_task());
  EXPECT_FALSE(worker.has_pending_or_busy());
}

TEST(HIDPortWorker, TheSameEndpointKeepsTheWorkAnotherOneDropsIt) {
  Route route;
  HIDPortWorker worker("combined");
  worker.set_endpoint(nullptr, nullptr);  // nothing to change on a worker without endpoint
  EXPECT_EQ(worker.clear_generation(), 0u);

  worker.set_endpoint(route.transport, route.device);
  const auto latest = make_task("latest", {{1}}, 0.05);
  worker.submit_latest(latest);
  worker.enqueue_priority(make_task("queued", {{2}}));
  // Setting the first endpoint may itself have moved the counter, so the later checks compare with
  // this value and not with zero.
  const uint64_t generation = worker.clear_generation();

  worker.set_endpoint(route.transport, route.device);
  EXPECT_EQ(worker.clear_generation(), generation);
  EXPECT_EQ(worker.latest_task(), latest);
  EXPECT_EQ(worker.queued_tasks().size(), 1u);

  // Equal contents at another address. The endpoint is compared by pointer, so this copy counts as
  // a new device: the latest task and the queue are dropped and the generation goes up by exactly
  // one.
  auto equal_device = std::make_shared<const Device>(*route.device);
  worker.set_endpoint(route.transport, equal_device);
  EXPECT_EQ(worker.clear_generation(), generation + 1);
  EXPECT_FALSE(worker.latest_task());
  EXPECT_TRUE(worker.queued_tasks().empty());
}

TEST(HIDPortWorker, WorkHandedInWithoutEndpointNeverReachesTheNewDevice) {
  Route route;
  Reports reports;
  HIDPortWorker worker("desk", {.on_sent = reports.on_sent()});
  worker.start();
  // The loop may or may not look at this task before the endpoint arrives; both timings must end
  // with it dropped. Had it survived, it would sit ahead of the fresh one in the queue and 0xEE
  // would be the first packet received.
  worker.enqueue_priority(make_task("stale", {{0xEE}}));
  worker.set_endpoint(route.transport, route.device);
  worker.enqueue_priority(make_task("fresh", {{0x01}}));
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 1; }));
  EXPECT_EQ(route.received(), (std::vector<Bytes>{{0x01}}));
  EXPECT_EQ(reports.sent()[0].role, "desk");
}

TEST(HIDPortWorker, SendsQueuedTasksInOrderAndReportsEachWithItsPacketTimes) {
  Route route;
  Reports reports;
  HIDPortWorker worker("combined", {.on_sent = reports.on_sent()});
  worker.set_endpoint(route.transport, route.device);
  const auto once = make_task("once", {{0x10}});
  // The queue is filled before the loop starts, so the order checked below comes from the queue
  // and not from how the two threads happen to run.
  worker.enqueue_priority(once);
  worker.enqueue_priority(once);  // the same object twice goes out twice
  worker.enqueue_priority(make_task("pair", {{0x20}, {0x21}}, 0.0, 0.002));
  worker.start();

  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 3; }));
  EXPECT_EQ(route.received(), (std::vector<Bytes>{{0x10}, {0x10}, {0x20}, {0x21}}));
  const auto sent = reports.sent();
  EXPECT_EQ(reports.sent_labels(), (std::vector<std::string>{"once", "once", "pair"}));
  EXPECT_DOUBLE_EQ(sent[0].gap_ms, -1.0);  // first task since the endpoint was set
  EXPECT_GE(sent[1].gap_ms, 0.0);
  EXPECT_EQ(sent[0].packet_ms.size(), 1u);
  EXPECT_EQ(sent[2].packet_ms.size(), 2u);
  EXPECT_GE(sent[2].total_ms, 2.0);  // includes the 2 ms gap between its packets
  EXPECT_GE(sent[2].pause_ms, 2.0);  // which is the worker's own pause
  EXPECT_LE(sent[2].pause_ms, sent[2].total_ms);
  EXPECT_DOUBLE_EQ(sent[0].pause_ms, 0.0);
  // Checked without waiting: once the last report is in, the worker must already count as idle.
  EXPECT_FALSE(worker.has_pending_or_busy());
}

TEST_F(SendingWorker, TheLatestTaskRepeatsUntilItIsCleared) {
  HIDPortWorker& worker = start();
  worker.submit_latest(make_task("frame", {{0x30}}, 0.002));
  ASSERT_TRUE(eventually([&] { return reports.sent_count() >= 3; }));
  // The latest slot does not count; between two of its writes the worker is idle.
  EXPECT_TRUE(eventually([&] { return !worker.has_pending_or_busy(); }));

  // A repeat already under way may still go out after this call. The marker is queued behind it,
  // so once the marker is reported that last frame is out too, and the count taken then is a firm
  // base for the check of one further packet.
  worker.clear_latest();
  worker.enqueue_priority(make_task("marker", {{0x31}}));
  ASSERT_TRUE(eventually([&] { return !reports.sent().empty() && reports.sent().back().label == "marker"; }));
  const size_t after_marker = route.received().size();
  worker.enqueue_priority(make_task("marker2", {{0x32}}));
  ASSERT_TRUE(eventually([&] { return reports.sent().back().label == "marker2"; }));
  EXPECT_EQ(route.received().size(), after_marker + 1);  // nothing repeats any more
}

TEST_F(SendingWorker, AClearDuringAWriteLetsThePacketGoButKeepsNoBooksOfIt) {
  HIDPortWorker& worker = start();
  {
    std::lock_guard held(io_lock);  // the sender chose the packet and waits for the port
    worker.enqueue_priority(make_task("pair", {{0x40}, {0x41}}));
    // An empty queue with a busy worker means that the loop has taken the task but not finished
    // it. It cannot finish while this thread holds the port's lock, so the clear below falls
    // between choosing the first packet and writing it.
    ASSERT_TRUE(eventually([&] { return worker.queued_tasks().empty() && worker.has_pending_or_busy(); }));
    worker.clear_pending();
  }
  worker.enqueue_priority(make_task("marker", {{0x42}}));
  // Reports arrive in order, so a report for the cleared pair would have come before the marker's
  // and shown up in the labels. That makes waiting for a single report enough.
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 1; }));
  EXPECT_EQ(route.received(), (std::vector<Bytes>{{0x40}, {0x42}}));  // the second packet never follows
  EXPECT_EQ(reports.sent_labels(), (std::vector<std::string>{"marker"}));
}

TEST(HIDPortWorker, AFailedWriteDropsTheEndpointAndClosesTheSharedTransportSafely) {
  Route route;
  Reports reports;
  HeapMutex<std::recursive_timed_mutex> io_lock;  // the controller's control lock
  std::shared_ptr<HIDTransport> route_transport = route.transport;
  std::atomic<bool> endpoint_cleared_first{false};
  std::atomic<int> errors{0};
  std::unique_ptr<HIDPortWorker> worker;
  // Runs on the worker's thread. It reaches the worker through the pointer declared above, which
  // is filled before start() and therefore before the first call.
  auto on_error = [&](const std::string& role, const std::exception& error) {
    EXPECT_EQ(role, "combined");
    EXPECT_NE(std::string(error.what()).find("hid write failed"), std::string::npos);
    // Has to be read before the callback clears the endpoint itself; otherwise it would not show
    // that the worker had dropped its work before it reported the error.
    endpoint_cleared_first = worker->queued_tasks().empty() && !worker->latest_task();
    // What the controller does: drop the route under the control lock, then re-sync the worker.
    std::lock_guard control(io_lock);
    worker->clear_endpoint(false);
    route_transport.reset();
    worker->set_endpoint(nullptr, nullptr);
    // Comes last because the test waits for this counter: once it reads 1, the flag and the reset
    // of route_transport above are complete and visible to the test's thread.
    ++errors;
  };
  worker = std::make_unique<HIDPortWorker>(
      "combined", HIDPortWorkerOptions{.on_sent = reports.on_sent(), .on_error = on_error, .io_lock = &io_lock.get()});

  // The button monitor polls the same transport under the control lock meanwhile, letting go of
  // the lock between polls as the real one does (a lock taken back to back starves the worker).
  std::atomic<bool> reader_saw_closed{false};
  // The capture copies the shared pointer, so the transport object outlives the reset in on_error
  // and the reader meets a closed transport, not a destroyed one. A jthread asks for a stop and
  // joins when destroyed, so a failed ASSERT below still ends this loop.
  std::jthread reader([&, transport = route.transport](const std::stop_token& stop) {
    while (!reader_saw_closed && !stop.stop_requested()) {
      {
        std::lock_guard control(io_lock);
        try {
          transport->receive(1);
        } catch (const std::runtime_error& error) {
          // Only the exact text for a closed transport ends the loop; after any other runtime
          // error the flag stays false and the polling goes on.
          reader_saw_closed = std::string(error.what()) == "hid not connected";
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  // Stretches the controller's calls, so that a write made beside the reader's poll without the
  // lock would have time to overlap it and be counted below.
  route.controller->set_io_delay(std::chrono::microseconds(200));
  route.controller->fail_writes("device gone");
  worker->set_endpoint(route.transport, route.device);
  // Two pieces of work are waiting when the first write fails. The single error and the absence of
  // reports show that the other one was dropped and not tried on the broken route.
  worker->submit_latest(make_task("frame", {{0x50}}, 0.01));
  worker->enqueue_priority(make_task("power", {{0x51}}));
  worker->start();

  ASSERT_TRUE(eventually([&] { return errors == 1; }));
  ASSERT_TRUE(eventually([&] { return reader_saw_closed.load(); }));
  reader.join();
  EXPECT_TRUE(endpoint_cleared_first);
  EXPECT_EQ(reports.sent_count(), 0u);
  EXPECT_FALSE(route_transport);
  EXPECT_EQ(route.controller->open_handles(), 0);
  EXPECT_EQ(route.controller->overlapping_calls(), 0);
  EXPECT_EQ(route.controller->calls_after_close(), 0);
  // The test still owns the transport object, but the failure has closed the device under it, so a
  // late send throws instead of reaching the controller.
  EXPECT_THROW(route.transport->send(Bytes{1}), std::runtime_error);

  // Once the route is identified again, the worker sends on the new transport; nothing of the
  // dropped work survives.
  Route again;
  // No second start(): the loop that met the error is still running and picks up the new endpoint
  // by itself.
  worker->set_endpoint(again.transport, again.device);
  worker->enqueue_priority(make_task("after", {{0x52}}));
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 1; }));
  EXPECT_EQ(again.received(), (std::vector<Bytes>{{0x52}}));
  EXPECT_EQ(errors, 1);
}

TEST_F(SendingWorker, StopKeepsTheWorkAndARestartedLoopGoesOnWithIt) {
  HIDPortWorker& worker = start();
  worker.stop();
  EXPECT_FALSE(worker.is_running());
  worker.enqueue_priority(make_task("a", {{0x60}}));
  // The period of 10 s is far longer than the test, so the latest task goes out once and exactly
  // two packets arrive. The queued task comes first although both are waiting when the loop
  // restarts.
  worker.submit_latest(make_task("frame", {{0x61}}, 10.0));
  EXPECT_EQ(worker.queued_tasks().size(), 1u);
  worker.start();
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 2; }));
  EXPECT_EQ(route.received(), (std::vector<Bytes>{{0x60}, {0x61}}));
}

TEST_F(SendingWorker, AStopThatTimesOutNeverLeavesTwoLoopsSending) {
  // The limit of 20 ms lets stop() give up while the loop is still blocked on the lock held below.
  HIDPortWorker& worker = start({.join_timeout_s = 0.02});
  {
    std::lock_guard held(io_lock);  // the loop is stuck before its write
    worker.enqueue_priority(make_task("first", {{0x70}}));
    ASSERT_TRUE(eventually([&] { return worker.queued_tasks().empty() && worker.has_pending_or_busy(); }));
    worker.stop();  // returns after its time limit
    // The worker counts as stopped although its old thread is still waiting for the port with the
    // first packet in hand. The start() below therefore happens while that thread exists.
    EXPECT_FALSE(worker.is_running());
    worker.enqueue_priority(make_task("second", {{0x71}}));
    worker.start();
  }
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 2; }));
  // Each packet arrives once and in order. A second loop sending alongside the old one could have
  // put 0x71 ahead of 0x70.
  EXPECT_EQ(route.received(), (std::vector<Bytes>{{0x70}, {0x71}}));
}

TEST(HIDPortWorker, StartTwiceRunsOneNamedLoopAndStopWithDisconnectClosesTheEndpoint) {
  Route route;
  std::atomic<int> loops{0};
  HeapMutex<> name_mutex;
  std::string thread_name;
  HIDPortWorker worker("combined", {.on_thread_start = [&] {
                                      // The callback runs on the new thread, so pthread_self() is
                                      // the worker's own. The buffer holds Linux's 15 characters
                                      // plus the terminating zero.
                                      char name[16] = {};
                                      pthread_getname_np(pthread_self(), name, sizeof name);
                                      std::lock_guard lock(name_mutex);
                                      thread_name = name;
                                      // Counted only after the name is stored, so a test that sees
                                      // loops at 1 finds the name filled in.
                                      ++loops;
                                    }});
  worker.stop(true);  // never started: joins nothing
  worker.set_endpoint(route.transport, route.device);
  worker.start();
  worker.start();
  ASSERT_TRUE(eventually([&] { return loops == 1; }));
  {
    std::lock_guard lock(name_mutex);
    EXPECT_EQ(thread_name, "hid-port-combin");  // "hid-port-combined", cut to Linux's 15 characters
  }
  worker.stop(true);
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(route.controller->open_handles(), 0);
  EXPECT_THROW(route.transport->send(Bytes{1}), std::runtime_error);
}

TEST(HIDPortWorker, CallbacksThatThrowDoNotStopTheLoop) {
  Route route;
  std::atomic<int> reports{0};
  HIDPortWorker worker("desk", {.on_sent = [&](auto&&...) {
                                  // Counted before the throw, so a failing receiver still shows
                                  // that it was called. The second task getting through proves
                                  // that the exception did not end the loop.
                                  ++reports;
                                  throw std::runtime_error("receiver failed");
                                }});
  worker.set_endpoint(route.transport, route.device);
  worker.start();
  worker.enqueue_priority(make_task("a", {{0x80}}));
  worker.enqueue_priority(make_task("b", {{0x81}}));
  ASSERT_TRUE(eventually([&] { return reports == 2; }));
  EXPECT_EQ(route.received(), (std::vector<Bytes>{{0x80}, {0x81}}));
}

TEST_F(SendingWorker, APassThatKeepsFailingBacksOffAndTheSenderRecoversAfterwards) {
  std::atomic<bool> failing{true};
  std::atomic<int> passes{0};
  std::atomic<int> reported{0};
  HIDPortWorker& worker = start({.on_loop_error = [&](const std::string& role, const std::string& error_type) {
                                   EXPECT_EQ(role, "combined");
                                   EXPECT_EQ(error_type, "std::runtime_error");
                                   ++reported;
                                 },
                                 .on_pass = [&] {
                                   ++passes;
                                   if (failing) throw std::runtime_error("broken pass");
                                 }});
  // New frames keep arriving, as from the output loop; they must not cut the pause short.
  for (int i = 0; i < 60; ++i) {
    worker.submit_latest(make_task("frame", {{0x80}}, 0.01));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read once into a local, as the loop goes on failing in the background and the checks below
  // need one fixed number.
  const int failed = passes;
  EXPECT_GE(failed, 1);
  // A busy spin makes thousands of passes in these 0.3 s; a growing pause a handful (fewer on a
  // loaded machine, never more).
  EXPECT_LE(failed, 20);
  // A pass is counted before it throws and reported after, so at this moment the last one may not
  // have been reported yet: hence one less.
  EXPECT_GE(reported, failed - 1) << "every failed pass is reported";
  EXPECT_TRUE(route.controller->written().empty());

  failing = false;
  // Nothing is submitted again, so what goes out is the last frame left in the latest slot during
  // the failures. EXPECT instead of ASSERT makes sure the stop below is reached.
  EXPECT_TRUE(eventually([&] { return !route.controller->written().empty(); })) << "the sender goes on";
  // The callbacks refer to locals of this test, which are destroyed before the fixture's worker;
  // the loop must have ended by then.
  worker.stop();
}

TEST(HIDPortWorker, AWriteThatFailsOnAReplacedTransportLeavesTheNewEndpointAlone) {
  Route old_route;
  Route new_route;
  Reports reports;
  HeapMutex<std::recursive_timed_mutex> io_lock;
  std::atomic<int> errors{0};
  HIDPortWorker worker("combined", {.on_sent = reports.on_sent(),
                                    .on_error = [&](const std::string&, const std::exception&) { ++errors; },
                                    .io_lock = &io_lock.get()});
  worker.set_endpoint(old_route.transport, old_route.device);
  worker.start();
  {
    std::lock_guard control(io_lock);  // the packet is chosen for the old transport and waits
    worker.enqueue_priority(make_task("stale", {{0x90}}));
    // Waits until the loop has picked the stale task together with the old transport. Changing the
    // route any earlier would only test the dropping of queued work.
    ASSERT_TRUE(eventually([&] { return worker.queued_tasks().empty() && worker.has_pending_or_busy(); }));
    // Meanwhile the route is dropped and identified again.
    worker.clear_endpoint(false);
    old_route.transport->disconnect();
    worker.set_endpoint(new_route.transport, new_route.device);
  }
  worker.enqueue_priority(make_task("fresh", {{0x91}}));
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 1; }));
  EXPECT_EQ(new_route.received(), (std::vector<Bytes>{{0x91}}));
  // The late write fails on the disconnected old transport, but that is no longer the worker's
  // endpoint, so it is neither reported as an error nor allowed to close the new route.
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(new_route.transport->is_present());
}

TEST_F(SendingWorker, OnTheInjectedClockTheLatestTaskKeepsItsGridAndSkipsMissedPeriods) {
  auto clock = std::make_shared<testing::FakeClock>(100.0);
  HIDPortWorker& worker = start({.clock = clock});
  const auto count_frames = [&] {
    const auto labels = reports.sent_labels();
    return std::count(labels.begin(), labels.end(), "frame");
  };
  // Time stands still between the steps, so a queued marker shows that nothing more was due.
  const auto settle_with_marker = [&](const char* marker) {
    worker.enqueue_priority(make_task(marker, {{0xA9}}));
    return eventually([&] {
      const auto labels = reports.sent_labels();
      // Each step uses a marker of its own, so one left from an earlier step cannot end the wait.
      return !labels.empty() && labels.back() == marker;
    });
  };

  worker.submit_latest(make_task("frame", {{0xA0}}, 0.05));  // due at once: 100.00
  ASSERT_TRUE(eventually([&] { return count_frames() == 1; }));
  ASSERT_TRUE(settle_with_marker("m1"));
  clock->advance(0.05);  // 100.05: one period
  ASSERT_TRUE(eventually([&] { return count_frames() == 2; }));
  ASSERT_TRUE(settle_with_marker("m2"));
  clock->advance(0.17);  // 100.22: three periods missed, one send, next on the grid at 100.25
  ASSERT_TRUE(eventually([&] { return count_frames() == 3; }));
  ASSERT_TRUE(settle_with_marker("m3"));
  clock->advance(0.029);  // 100.249: not yet
  ASSERT_TRUE(settle_with_marker("m4"));
  EXPECT_EQ(count_frames(), 3);
  // Now 100.25, on the grid that began at 100.00. Had the schedule restarted from the late send at
  // 100.22, the next frame would be due at 100.27 and this step would send nothing.
  clock->advance(0.001);
  ASSERT_TRUE(eventually([&] { return count_frames() == 4; }));
}

TEST_F(SendingWorker, TheReportTimesTheWholeTaskButEachPacketOnlyForItsWrite) {
  auto clock = std::make_shared<testing::FakeClock>(100.0);
  HIDPortWorker& worker = start({.clock = clock});
  {
    std::lock_guard held(io_lock);  // the port is busy for half a second
    worker.enqueue_priority(make_task("first", {{0xB0}}));
    ASSERT_TRUE(eventually([&] { return worker.queued_tasks().empty() && worker.has_pending_or_busy(); }));
    // Must follow the wait above: the half second counts towards the task only if the worker had
    // taken it, and its start time, at 100.0.
    clock->advance(0.5);
  }
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 1; }));
  clock->advance(0.25);
  worker.enqueue_priority(make_task("second", {{0xB1}}));
  ASSERT_TRUE(eventually([&] { return reports.sent_count() == 2; }));

  const auto sent = reports.sent();
  EXPECT_DOUBLE_EQ(sent[0].gap_ms, -1.0);
  EXPECT_NEAR(sent[0].total_ms, 500.0, 1e-6);
  // Exactly zero, as the fake clock does not move during the write itself; the 500 ms spent
  // waiting for the lock belong to the total alone.
  EXPECT_EQ(sent[0].packet_ms, (std::vector<double>{0.0}));
  // The gap runs from the end of the first task at 100.50 to the start of the second at 100.75,
  // not from start to start, which would give 750 ms.
  EXPECT_NEAR(sent[1].gap_ms, 250.0, 1e-6);
  EXPECT_NEAR(sent[1].total_ms, 0.0, 1e-6);
}

}  // namespace
}  // namespace brilvane
