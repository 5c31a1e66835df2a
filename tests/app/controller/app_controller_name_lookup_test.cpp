// The OpenRGB server is named in the settings and the name server does not answer: a switch-on,
// a switch-off, a scan that the switch-off cuts short, the quit, a headless run and the
// environment check each keep their times, whichever lookup of the name hangs (the connection's or
// the look at the port).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>

#include "app/startup/headless_controller.h"
#include "support/app_controller_peer.h"
#include "support/eventually.h"
#include "support/held_name_lookup.h"
#include "support/openrgb_sdk_server.h"
#include "support/simulated_routes.h"

namespace brilvane {
namespace {

using std::chrono::seconds;
using testing::HeldNameLookup;
using testing::make_test_controller;

constexpr const char* SERVER_NAME = "openrgb-pc.example";

// Far more than a stop or a cut scan takes, far less than the name server's minute.
constexpr seconds PROMPT{5};

Json named_server_settings(bool auto_start = false) {
  return {{"openrgb", {{"host", SERVER_NAME}, {"auto_start", auto_start}}}};
}

template <class Result>
bool ready_within(const std::future<Result>& done, std::chrono::milliseconds limit) {
  return done.wait_for(limit) == std::future_status::ready;
}

// Where the search stands when the power-off comes.
enum class CutSearch {
  upkeep,  // the running output's search for a server never seen: the power-off waits for it
  scan,    // a scan on a thread of its own, asked for before the power-on
};

// The name server tells the search's connection at once that it knows no such name, and then
// does not answer the search's look at the port: the power-off, and the scan it cuts short, end
// at once, and the scan keeps the devices it had.
TEST(AppControllerNameLookup, APowerOffCutsTheSearchsLookAtThePortShort) {
  for (const CutSearch cut : {CutSearch::upkeep, CutSearch::scan}) {
    SCOPED_TRACE(cut == CutSearch::upkeep ? "the output's search" : "a scan");
    const HeldNameLookup name_server(/*failing_at_once=*/1);
    auto c = make_test_controller({.settings = named_server_settings(),
                                   .clock = make_steady_clock(),
                                   .openrgb_name_lookup = name_server.lookup()});
    const testing::ReleasedAtEnd release_at_end{name_server};
    AppControllerTestPeer peer(*c);
    std::future<DeviceList> scan;
    if (cut == CutSearch::scan) {
      peer.set_openrgb_devices({testing::make_test_device("openrgb-0", 12)});
      peer.refresh_inventory();
      scan = std::async(std::launch::async, [&] { return c->discover_openrgb_devices(); });
      EXPECT_TRUE(name_server.asked(2)) << "the scan never looked at the port";
      c->start(/*discover_when_idle=*/false);
    } else {
      c->start(/*discover_when_idle=*/false);
      EXPECT_TRUE(name_server.asked(2)) << "the output's search never looked at the port";
    }
    std::future<void> stopped = std::async(std::launch::async, [&] { c->stop(); });
    EXPECT_TRUE(ready_within(stopped, PROMPT)) << "the power-off waits for the name server";
    if (cut == CutSearch::scan) {
      EXPECT_TRUE(ready_within(scan, PROMPT)) << "the scan cut short waits for the name server";
    }
    name_server.release();
    stopped.get();
    if (cut == CutSearch::scan) {
      std::vector<std::string> listed;
      for (const DevicePtr& device : scan.get()) listed.push_back(device->uuid);
      EXPECT_EQ(listed, std::vector<std::string>{"openrgb-0"}) << "the scan cut short lists other devices";
      EXPECT_EQ(peer.selected_openrgb_devices().size(), 1u) << "the controller lost the devices it had";
    }
  }
}

// Headless mode's controller, telling when the output starts.
class StartTold final : public HeadlessController {
 public:
  explicit StartTold(HeadlessController& inner) : inner_(inner) {}
  std::vector<Device> discover_devices() override { return inner_.discover_devices(); }
  void start() override {
    inner_.start();
    started_.set_value();
  }
  void stop(bool disconnect) override { inner_.stop(disconnect); }
  std::future<void> started() { return started_.get_future(); }

 private:
  HeadlessController& inner_;
  std::promise<void> started_;
};

// A headless run of 3 s whose server's name is never answered, with a server start allowed (the
// shipped settings): the output starts once the search's own bound is over, and the switch-off at
// the end, which finds the output's first search waiting for the name, ends at once.
TEST(AppControllerNameLookup, AHeadlessRunKeepsTheSearchsBoundAndStopsAtOnce) {
  constexpr double SEARCH_S = 2.0;
  const HeldNameLookup name_server;
  auto c = make_test_controller({.settings = named_server_settings(/*auto_start=*/true),
                                 .clock = make_steady_clock(),
                                 .openrgb_timeouts = OpenRGBClientTimeouts{1.0, 0.5, 2.0, SEARCH_S},
                                 .openrgb_name_lookup = name_server.lookup()});
  const testing::ReleasedAtEnd release_at_end{name_server};
  const std::unique_ptr<HeadlessController> headless = headless_controller_for(*c);
  StartTold told(*headless);
  std::future<void> started = told.started();
  // The run's wait goes on only once the output's own search waits for the name.
  std::atomic<bool> search_seen{false};
  const HeadlessClock clock{.sleep = [&](std::chrono::milliseconds step) {
    if (!search_seen.exchange(true)) name_server.asked(name_server.times_asked() + 1);
    std::this_thread::sleep_for(step);
  }};
  const InterruptSignals interrupt;
  std::ostringstream out;
  std::future<HeadlessOutcome> run =
      std::async(std::launch::async, [&] { return run_headless(told, 3, out, interrupt, clock); });
  EXPECT_TRUE(ready_within(started, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::duration<double>(SEARCH_S) + PROMPT)))
      << "the output waits for the name server beyond the search's bound";
  EXPECT_TRUE(ready_within(run, seconds(3) + PROMPT)) << "the switch-off waits for the name server";
  name_server.release();
  EXPECT_EQ(run.get(), HeadlessOutcome::finished);
  EXPECT_NE(out.str().find("[headless] stopped"), std::string::npos) << out.str();
}

// Power on while the look (the output off) makes a link to the named server: the start goes on at
// once, and so does the quit, while the output's own connection waits for the name (and, where a
// server start is allowed, first its look at the port).
TEST(AppControllerNameLookup, PowerOnAndTheQuitNeverWaitForANameLookup) {
  for (const bool auto_start : {false, true}) {
    SCOPED_TRACE(auto_start ? "a server start allowed" : "no server start");
    const HeldNameLookup name_server;
    auto c = make_test_controller({.settings = named_server_settings(auto_start),
                                   .clock = make_steady_clock(),
                                   .openrgb_name_lookup = name_server.lookup()});
    const testing::ReleasedAtEnd release_at_end{name_server};
    AppControllerTestPeer peer(*c);
    peer.set_openrgb_devices({testing::make_test_device("openrgb-0", 12)});
    c->stop();  // the look while the output is off begins
    peer.owe_openrgb_blackout();
    ASSERT_TRUE(name_server.asked(1)) << "the look never looked the server's name up";
    std::future<void> powered_on = std::async(std::launch::async, [&] { c->start(/*discover_when_idle=*/false); });
    EXPECT_TRUE(ready_within(powered_on, seconds(10))) << "the start waits for the name server";
    EXPECT_TRUE(name_server.asked(2)) << "the output's own connection never looked the name up";
    std::future<void> gone = std::async(std::launch::async, [&] {
      powered_on.wait();
      c->stop(/*disconnect=*/true);
      c.controller.reset();
    });
    EXPECT_TRUE(ready_within(gone, seconds(10))) << "the quit waits for the name server";
    name_server.release();
    gone.get();
  }
}

// A name server that answers the first `answered` lookups with the loopback address and leaves
// the rest to `held`.
NameLookup answering_first(int answered, const HeldNameLookup& held) {
  auto left = std::make_shared<std::atomic<int>>(answered);
  return [left, rest = held.lookup()](const std::string& host, int port) {
    if (left->fetch_sub(1) > 0) return system_name_lookup("127.0.0.1", port);
    return rest(host, port);
  };
}

// The environment check (after a scan that found no OpenRGB device, and at Check Env) and the
// repair (Repair Env) end within a search's bound whichever of their lookups hangs: a look at the
// port's, or, the port found open, the connection's. Neither then counts as reached, and a look at
// the port that hung is reported as the name server's silence, not as a closed port.
TEST(AppControllerNameLookup, TheEnvironmentCheckAndTheRepairEndWithinTheSearchsBound) {
  constexpr double SEARCH_S = 2.0;
  struct Case {
    const char* name;
    bool repair;
    int answered;  // the lookups answered before the one that hangs
    bool port_seen_open;
  };
  const Case cases[] = {
      {"the check's look at the port hangs", false, 0, false},
      {"the check's connection's lookup hangs", false, 1, true},
      {"the repair's look at the port hangs", true, 0, false},
      // The repair's own look, then its closing report's.
      {"the repair's connection's lookup hangs", true, 2, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    testing::OpenRGBSdkServer server({.controllers = {testing::make_test_controller("Strip", 4, {})}});
    const HeldNameLookup name_server;
    Json settings = named_server_settings();
    settings["openrgb"]["port"] = server.port();
    auto c = make_test_controller({.settings = settings,
                                   .clock = make_steady_clock(),
                                   .openrgb_timeouts = OpenRGBClientTimeouts{1.0, 0.5, 2.0, SEARCH_S},
                                   .openrgb_name_lookup = answering_first(test.answered, name_server)});
    const testing::ReleasedAtEnd release_at_end{name_server};
    std::future<EnvReport> checked = std::async(std::launch::async, [&] {
      return test.repair ? c->repair_environment().report : c->diagnose_environment();
    });
    EXPECT_TRUE(name_server.asked(1)) << "no lookup of the name hung";
    EXPECT_TRUE(ready_within(checked, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::duration<double>(SEARCH_S) + PROMPT)))
        << "the wait for the name server goes beyond the search's bound";
    name_server.release();
    const EnvReport report = checked.get();
    EXPECT_EQ(report.openrgb_sdk_listening, test.port_seen_open) << report.summary;
    EXPECT_EQ(report.openrgb_lookup_unanswered, !test.port_seen_open) << report.summary;
    EXPECT_FALSE(report.openrgb_connected) << report.summary;
  }
}

}  // namespace
}  // namespace brilvane
