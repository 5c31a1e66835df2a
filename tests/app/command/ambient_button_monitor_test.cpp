// The button handler's decoding and debounce on a fake clock, and the monitor thread against the
// simulated controller on the real clock.
#include "app/command/ambient_button_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ambient_controller_rig.h"
#include "support/eventually.h"

namespace brilvane {
namespace {

using test::eventually;
using testing::AmbientControllerRig;
using Bytes = std::vector<uint8_t>;

// Checks how button reports from the ambient controller become events for a receiver, with a
// debounce window for each button. One fixture calls the handler directly on a fake clock; the
// other runs the monitor thread against the simulated controller in real time. Both put a receiver
// in a slot the monitor refers to, and the receiver collects events in this list, guarded by a
// mutex because the monitor thread writes while the test reads. The thread reads the transport
// only under the rig's control lock, which command transactions share.
struct Received {
  std::mutex mutex;
  std::vector<ButtonEvent> events;
  void add(const ButtonEvent& event) {
    std::lock_guard lock(mutex);
    events.push_back(event);
  }
  // Returns a copy, so the caller can go through the events without holding the mutex.
  std::vector<ButtonEvent> all() {
    std::lock_guard lock(mutex);
    return events;
  }
};

class ButtonHandler : public ::testing::Test {
 protected:
  // The monitor is built while the slot is still empty and sees the receiver assigned in the body,
  // because it refers to the slot itself. Tests rely on this when they swap the receiver later.
  ButtonHandler() : monitor(rig.route(), rig.control_lock, rig.clock, slot) {
    slot = [this](const ButtonEvent& event) { received.add(event); };
  }

  // Hands `payload` to the handler `after_s` seconds after the previous one.
  void report(Bytes payload, double after_s = 0.0) {
    rig.clock->advance(after_s);
    monitor._handle_ambient_button_report(payload);
  }
  std::vector<std::pair<int, int>> delivered() {
    std::vector<std::pair<int, int>> pairs;
    for (const ButtonEvent& event : received.all()) {
      EXPECT_EQ(event.source, "ambient_hid");
      pairs.emplace_back(event.button, event.state);
    }
    return pairs;
  }

  AmbientControllerRig rig;
  ButtonEventSlot slot;
  Received received;
  // Declared last, so it is destroyed first, while the rig, the slot and the list it uses still
  // exist.
  AmbientButtonMonitor monitor;
};

TEST_F(ButtonHandler, DecodesButtonAndStateAndIgnoresZeroes) {
  report({1, 1});
  // A report without a state byte counts as state 1, and bytes after the second are ignored. The
  // 1.0 s gaps keep the debounce out of this test.
  report({2}, 1.0);
  report({3, 2, 9}, 1.0);
  for (const Bytes& ignored : {Bytes{0, 1}, Bytes{4, 0}, Bytes{}}) report(ignored, 1.0);
  EXPECT_EQ(delivered(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}}));
}

TEST_F(ButtonHandler, DebouncesEachButtonOnItsOwnAndIgnoredReportsDoNotMoveTheWindow) {
  report({1, 1});
  report({1, 2}, 0.1);   // same button, other state: inside the window
  report({2, 1}, 0.05);  // another button: its own window
  // The report dropped at 0.1 s must not restart the window; if it did, this one would come only
  // 0.1 s after it and be dropped too.
  report({1, 1}, 0.05);  // 0.2 s after the first: accepted
  report({1, 1}, 0.15);  // 0.15 s after that: dropped
  EXPECT_EQ(delivered(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {1, 1}}));
}

TEST_F(ButtonHandler, AReportWithoutReceiverStillOpensTheWindow) {
  // The first report is lost for want of a receiver but still starts the window: 0.1 s later a
  // report is dropped, and at 0.25 s one is delivered.
  slot = nullptr;
  report({1, 1});
  slot = [this](const ButtonEvent& event) { received.add(event); };
  report({1, 1}, 0.1);
  EXPECT_TRUE(delivered().empty());
  report({1, 1}, 0.15);
  EXPECT_EQ(delivered().size(), 1u);
}

// The reports come at 0, 0.1 and 0.3 s. The window opens although the receiver throws, so the
// middle one is dropped and the receiver is called twice.
TEST_F(ButtonHandler, AThrowingReceiverLosesOnlyThatEvent) {
  int calls = 0;
  slot = [&](const ButtonEvent&) {
    ++calls;
    throw std::runtime_error("receiver failed");
  };
  EXPECT_NO_THROW(report({1, 1}));
  EXPECT_NO_THROW(report({1, 1}, 0.1));
  EXPECT_NO_THROW(report({1, 1}, 0.2));
  EXPECT_EQ(calls, 2);
}

class ButtonMonitorThread : public ::testing::Test {
 protected:
  // The tests build the monitor in their own bodies, after this slot is filled, so it is gone
  // before the members it refers to are destroyed.
  ButtonMonitorThread() {
    slot = [this](const ButtonEvent& event) { received.add(event); };
  }
  AmbientControllerRig rig;
  ButtonEventSlot slot;
  Received received;
};

TEST_F(ButtonMonitorThread, DeliversButtonReportsFromTheRouteAndDropsOtherReports) {
  AmbientButtonMonitor monitor(rig.route(), rig.control_lock, make_steady_clock(), slot);
  rig.controller->push_report(AMBIENT_CMD_CFG_H_COUNT, Bytes{0, 20});  // a late reply
  // Queued behind the config reply, so the event can only arrive if the monitor reads that reply
  // and drops it instead of stopping at it.
  rig.controller->push_button_report(1, 1);
  monitor._start_ambient_button_monitor();
  ASSERT_TRUE(eventually([&] { return received.all().size() == 1; }));
  EXPECT_EQ(received.all()[0].button, 1);
  EXPECT_EQ(rig.controller->pending_input(), 0u);
  monitor._stop_ambient_button_monitor();
  EXPECT_FALSE(monitor.thread_alive());
  EXPECT_FALSE(monitor.running());
}

TEST_F(ButtonMonitorThread, NeverReadsARouteThatIsNoAmbientController) {
  // The transport stays usable and a report is waiting; only the device in the route changes. No
  // read at all within 120 ms shows that the device is checked before reading.
  rig.device_cell.store(testing::make_generic_device());
  AmbientButtonMonitor monitor(rig.route(), rig.control_lock, make_steady_clock(), slot);
  rig.controller->push_button_report(1, 1);
  monitor._start_ambient_button_monitor();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(rig.controller->read_calls(), 0);
  EXPECT_TRUE(received.all().empty());
}

TEST_F(ButtonMonitorThread, ReadsOnlyUnderTheControlLockAndSurvivesATornDownTransport) {
  AmbientButtonMonitor monitor(rig.route(), rig.control_lock, make_steady_clock(), slot);
  // Taken before the thread starts, so not even a first read can slip in ahead of the lock.
  std::unique_lock held(rig.control_lock);
  monitor._start_ambient_button_monitor();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(rig.controller->read_calls(), 0);
  held.unlock();
  rig.transport->disconnect();  // reads now fail with "hid not connected"
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(monitor.thread_alive());
  // The same thread has to pick up the reconnected transport; the monitor is not started again.
  ASSERT_TRUE(rig.transport->connect(rig.controller->path_text()));
  rig.controller->push_button_report(5, 1);
  EXPECT_TRUE(eventually([&] { return received.all().size() == 1; }));
}

TEST_F(ButtonMonitorThread, StartingTwiceKeepsOneThreadAndAStopEndsItPromptly) {
  // A join limit far beyond the bound below: a stop that only ended by giving up the wait fails.
  AmbientButtonMonitor monitor(rig.route(), rig.control_lock, make_steady_clock(), slot, 60.0);
  monitor._start_ambient_button_monitor();
  monitor._start_ambient_button_monitor();
  rig.controller->push_button_report(1, 1);
  ASSERT_TRUE(eventually([&] { return received.all().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(received.all().size(), 1u);  // one reader: the report was taken once
  const auto before = std::chrono::steady_clock::now();
  monitor._stop_ambient_button_monitor();
  // The stop wakes the monitor's pause; 10 s holds on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
  EXPECT_FALSE(monitor.thread_alive()) << "the thread ended, none was left behind";
}

TEST_F(ButtonMonitorThread, ABlockedReceiverIsWaitedForOnlyUpToTheLimitAndJoinedLater) {
  // Atomics, because the receiver sets and reads these flags on the monitor thread while the test
  // uses them on its own.
  std::atomic<bool> receiving{false};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
  slot = [&](const ButtonEvent&) {
    receiving = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Still busy after the release: a thread that was abandoned instead of joined is caught below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    returned = true;
  };
  {
    // The 0.05 s limit makes the stop give up on the blocked receiver quickly. The inner scope
    // runs the destructor before the last check, while the flags the receiver uses still exist.
    AmbientButtonMonitor monitor(rig.route(), rig.control_lock, make_steady_clock(), slot, 0.05);
    rig.controller->push_button_report(1, 1);
    monitor._start_ambient_button_monitor();
    ASSERT_TRUE(eventually([&] { return receiving.load(); }));
    monitor._stop_ambient_button_monitor();  // returns while the receiver is still blocked
    EXPECT_FALSE(monitor.running());
    EXPECT_TRUE(monitor.thread_alive()) << "the blocked thread is kept";
    EXPECT_FALSE(returned);
    // Must be set before the scope ends, or the destructor would wait for the receiver without
    // end.
    release = true;
  }  // the destructor joins the retired thread
  EXPECT_TRUE(returned) << "the destructor waited for the receiver to return";
}

TEST_F(ButtonMonitorThread, ATransactionHandsOnTheButtonReportsItMeetsWhileTheMonitorRuns) {
  AmbientButtonMonitor monitor(rig.route(), rig.control_lock, make_steady_clock(), slot);
  // Channel and monitor share one control lock, so the monitor cannot take the reply a transaction
  // is waiting for. Button reports that the channel reads go through the callback to the same
  // handler, and so through the same debounce.
  AmbientCommandChannel channel(rig.route(), rig.control_lock, rig.worker, make_steady_clock(),
                                [&](std::span<const uint8_t> payload) { monitor._handle_ambient_button_report(payload); });
  monitor._start_ambient_button_monitor();
  // Places a button report ahead of the config answer, so the transaction has to read past it to
  // find its own reply.
  rig.controller->script_config_answers(
      AMBIENT_CMD_CFG_ENABLE,
      {SimulatedAmbientController::ConfigAnswer{
          .reports_before = {_build_ambient_packet(AMBIENT_CMD_BUTTON_REPORT, Bytes{7, 1})}}});
  const Bytes value{1};
  // The result is the config answer and not the button payload; the button event reaches the
  // receiver separately.
  EXPECT_EQ(channel._ambient_command_transact(AMBIENT_CMD_CFG_ENABLE, value), (Bytes{0, 1}));
  ASSERT_TRUE(eventually([&] { return received.all().size() == 1; }));
  EXPECT_EQ(received.all()[0].button, 7);
}

}  // namespace
}  // namespace brilvane
