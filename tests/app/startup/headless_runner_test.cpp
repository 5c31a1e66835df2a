#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "app/startup/headless_runner.h"
#include "app/startup/interrupt_signals.h"
#include "support/thread_sleeping.h"

namespace brilvane {
namespace {

// The tests raise SIGINT and SIGHUP as a terminal's Ctrl+C and hang-up come. A program a script
// starts in its background has them ignored, and a guard keeps an ignored signal so (the rule a
// test below checks): they get their default action first, so that every test meets them as a
// terminal sends them, however this program was started.
class SignalsAsATerminalSendsThem : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const int signal_number : {SIGINT, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) std::signal(signal_number, SIG_DFL);
    }
  }
};
[[maybe_unused]] ::testing::Environment* const signals_environment =
    ::testing::AddGlobalTestEnvironment(new SignalsAsATerminalSendsThem);

class FakeController : public HeadlessController {
 public:
  std::vector<Device> devices;
  std::vector<std::string> calls;
  bool fail_discovery = false;
  std::function<void()> on_discover;
  std::function<void()> on_start;

  std::vector<Device> discover_devices() override {
    // Recorded first, so a discovery that throws or is interrupted still shows in calls.
    calls.push_back("discover");
    // The hooks are empty unless a test sets them, and calling an empty std::function would throw.
    if (on_discover) on_discover();
    if (fail_discovery) throw std::runtime_error("no bus");
    return devices;
  }
  void start() override {
    calls.push_back("start");
    if (on_start) on_start();
  }
  void stop(bool disconnect) override { calls.push_back(disconnect ? "stop(true)" : "stop(false)"); }
};

Device device(std::string name, int leds, std::string firmware) {
  Device d;
  d.name = std::move(name);
  d.firmware_version = std::move(firmware);
  // With zero or fewer LEDs the device gets no zone at all; otherwise one zone carries the whole
  // count, which the listing then shows as leds.
  if (leds > 0) d.zones.push_back(Zone{.name = "z", .led_count = leds, .layout_type = "linear"});
  return d;
}

// A clock that only moves when the runner sleeps.
struct SteppedClock {
  std::chrono::steady_clock::time_point now{};
  int sleeps = 0;
  std::function<void()> on_sleep;
  HeadlessClock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds step) {
              now += step;
              ++sleeps;
              // Runs after the time and the count are updated, so a hook that reads sleeps sees
              // the current sleep included.
              if (on_sleep) on_sleep();
            }};
  }
};

TEST(HeadlessRunner, ListsDevicesRunsAndStops) {
  FakeController controller;
  controller.devices = {device("Strip", 38, "1.2"), device("openrgb-ram", 8, "openrgb")};
  SteppedClock time;
  std::ostringstream out;
  const InterruptSignals interrupt;
  EXPECT_EQ(run_headless(controller, 1, out, interrupt, time.clock()), HeadlessOutcome::finished);
  EXPECT_EQ(out.str(),
            "[headless] devices=2\n"
            "[headless] 0: Strip | leds=38 | fw=1.2\n"
            "[headless] 1: openrgb-ram | leds=8 | fw=openrgb\n"
            "[headless] stopped\n");
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"discover", "start", "stop(false)"}));
  // Five sleeps make up the one second, as steps of 200 ms do: 5 x 200 ms = 1 s.
  EXPECT_EQ(time.sleeps, 5);
}

TEST(HeadlessRunner, ZeroOrNegativeSecondsDoNotWait) {
  // With no time to wait the run still discovers, lists and stops in the normal way; only the
  // sleeps fall away.
  for (const int seconds : {0, -3}) {
    FakeController controller;
    controller.devices = {device("Virtual Brilvane Hub", 60, "sim")};
    SteppedClock time;
    std::ostringstream out;
    const InterruptSignals interrupt;
    run_headless(controller, seconds, out, interrupt, time.clock());
    EXPECT_EQ(time.sleeps, 0);
    EXPECT_NE(out.str().find("[headless] 0: Virtual Brilvane Hub | leds=60 | fw=sim\n"), std::string::npos);
    EXPECT_TRUE(out.str().ends_with("[headless] stopped\n"));
  }
}

TEST(HeadlessRunner, InterruptStopsWithoutTheStoppedLine) {
  FakeController controller;
  SteppedClock time;
  const InterruptSignals interrupt;
  // std::raise returns only after the handler has run, so the request is already set when the
  // third sleep returns. The count must then stay at 3, although 60 seconds would need many more
  // steps.
  time.on_sleep = [&] { if (time.sleeps == 3) std::raise(SIGINT); };
  std::ostringstream out;
  EXPECT_EQ(run_headless(controller, 60, out, interrupt, time.clock()), HeadlessOutcome::interrupted);
  EXPECT_EQ(controller.calls.back(), "stop(false)");
  EXPECT_EQ(out.str().find("stopped"), std::string::npos);
  EXPECT_EQ(time.sleeps, 3);
}

TEST(HeadlessRunner, InterruptBeforeTheOutputStartsLeavesItOff) {
  FakeController controller;
  controller.devices = {device("Strip", 38, "1.2")};
  SteppedClock time;
  const InterruptSignals interrupt;
  controller.on_discover = [] { std::raise(SIGINT); };  // Ctrl+C while the devices are being found
  std::ostringstream out;
  EXPECT_EQ(run_headless(controller, 60, out, interrupt, time.clock()), HeadlessOutcome::interrupted);
  // Neither start nor stop is called: an output that was never started has nothing to stop.
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"discover"}));
  EXPECT_EQ(out.str(), "") << "a discovery the interrupt may have cut short lists nothing";
  EXPECT_EQ(time.sleeps, 0);
}

// Ctrl+C in the middle of a step of the wait ends the wait at once: with steps of a minute, the
// run ends right after the signal, long before its step would have.
TEST(HeadlessRunner, AnInterruptDuringAStepEndsTheWaitAtOnce) {
  FakeController controller;
  const InterruptSignals interrupt;
  // Declared outside the hook because on_start assigns it on the run's thread while the test joins
  // it at the end.
  std::thread ctrl_c;
  // Once the run's thread sleeps in the wait that the output's start leads into.
  controller.on_start = [&ctrl_c, run_thread = std::make_shared<pid_t>()] {
    *run_thread = test::kernel_thread_id();
    // The thread id is written before this thread is created, so it can be read without a lock.
    // The shared pointer is copied in, which keeps the id alive after on_start returns.
    ctrl_c = std::thread([run_thread] {
      // Bounds the polling: if the run is never seen asleep, the signal is still raised after 20
      // seconds and the test does not hang here.
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!test::thread_sleeping(*run_thread) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
      // std::raise delivers the signal to the calling thread, not to the one asleep in the run, so
      // the wait has to be woken through the guard rather than by a system call cut short.
      std::raise(SIGINT);
    });
  };
  std::ostringstream out;
  // The async policy forces a separate thread; a deferred run would not start until get() and
  // wait_for would never report it ready.
  std::future<HeadlessOutcome> run = std::async(std::launch::async, [&] {
    return run_headless(controller, 3600, out, interrupt, HeadlessClock{.step = std::chrono::minutes(1)});
  });
  // The limit lies well below the one-minute step, so a run that notices the signal only at the
  // end of a step is not ready in time.
  EXPECT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the step ran on after Ctrl+C";
  EXPECT_EQ(run.get(), HeadlessOutcome::interrupted);
  // Joined after get(), which guarantees that on_start has finished assigning ctrl_c.
  ctrl_c.join();
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"discover", "start", "stop(false)"}));
  EXPECT_EQ(out.str().find("stopped"), std::string::npos);
}

TEST(HeadlessRunner, DiscoveryErrorReachesCallerWithoutStop) {
  FakeController controller;
  controller.fail_discovery = true;
  std::ostringstream out;
  const InterruptSignals interrupt;
  EXPECT_THROW(run_headless(controller, 1, out, interrupt), std::runtime_error);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"discover"}));
}

TEST(HeadlessRunner, ErrorDuringTheWaitStillStops) {
  FakeController controller;
  SteppedClock time;
  // Throws in the first sleep, when the output has already started, so stop must run before the
  // error reaches the caller.
  time.on_sleep = [] { throw std::runtime_error("clock failed"); };
  std::ostringstream out;
  const InterruptSignals interrupt;
  EXPECT_THROW(run_headless(controller, 5, out, interrupt, time.clock()), std::runtime_error);
  EXPECT_EQ(controller.calls.back(), "stop(false)");
  EXPECT_EQ(out.str().find("stopped"), std::string::npos);
}

// Ctrl+C gives 130; a termination or a hang-up gives its own code, as the window's run does.
TEST(HeadlessMode, InterruptDuringTheRunStopsAndGivesExitCode130) {
  for (const auto& [signal_number, exit_code] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
    SCOPED_TRACE(signal_number);
    FakeController* made = nullptr;
    std::vector<std::string> calls;
    class InterruptedController : public FakeController {
     public:
      std::vector<std::string>* record = nullptr;
      int signal_number = 0;
      void start() override { std::raise(signal_number); }  // the signal while the output runs
      void stop(bool disconnect) override { record->push_back(disconnect ? "stop(true)" : "stop(false)"); }
    };
    const int code = run_headless_mode(60, [&](const std::atomic<bool>&) -> std::unique_ptr<HeadlessController> {
      auto controller = std::make_unique<InterruptedController>();
      controller->record = &calls;
      controller->signal_number = signal_number;
      made = controller.get();
      return controller;
    });
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(code, exit_code);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop(false)"}));
  }
}

TEST(InterruptSignals, InterruptAndTerminationSetTheFlagWhileTheGuardLives) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // A new guard for each signal must begin with a clear flag, even though the previous round
    // raised one.
    const InterruptSignals guard;
    EXPECT_FALSE(guard.requested().load());
    // Without a signal the wait runs out and returns false; true is kept for a received signal.
    EXPECT_FALSE(guard.wait_for(std::chrono::milliseconds(1)));
    std::raise(signal_number);
    EXPECT_TRUE(guard.requested().load());
    EXPECT_EQ(guard.received(), signal_number);
    EXPECT_TRUE(guard.wait_for(std::chrono::minutes(1))) << "a signal that came before the wait ends it at once";
  }
}

// A signal the process was started with ignored stays ignored (nohup's hang-up, Ctrl+C for a job
// a script started in the background); a termination is taken all the same. The guard's end
// gives each signal back as it found it.
TEST(InterruptSignals, ASignalIgnoredAtTheStartStaysIgnoredSaveTermination) {
  for (const int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(signal_number, &ignore, &before), 0);
    {
      const InterruptSignals guard({signal_number});
      std::raise(signal_number);
      EXPECT_EQ(guard.requested().load(), signal_number == SIGTERM);
    }
    struct sigaction after {};
    ::sigaction(signal_number, &before, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "not given back as found";
  }
}

// Taken for good, a signal never goes back to its default action: the guard's end leaves the
// handler, and a signal after it ends nothing (its default action would end this process).
TEST(InterruptSignals, ASignalTakenForGoodOutlivesTheGuards) {
  InterruptSignals::handle_for_good({SIGHUP});
  { const InterruptSignals guard({SIGHUP}); }
  std::raise(SIGHUP);
  const InterruptSignals next({SIGHUP});
  EXPECT_FALSE(next.requested().load()) << "a new guard begins without it";
}

}  // namespace
}  // namespace brilvane
