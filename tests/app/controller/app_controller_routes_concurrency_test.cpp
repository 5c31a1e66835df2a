// Route changes racing the traffic on the routes: a full discovery, the output loop's prune and
// refresh (with controllers unplugged and plugged back meanwhile), configuration transactions on
// the primary route and the desk worker's writes, all at once. Built and run under
// ThreadSanitizer as well; a watchdog ends the process if the threads deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/command/ambient_command_channel.h"
#include "support/app_controller_peer.h"
#include "support/heap_mutex.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using testing::make_test_controller;

constexpr const char* DESK_LIGHT_REPLY =
    R"({"device_name": "Desk light", "uuid": "desk-1", "zones": [{"name": "desk", "led_count": 24}],
        "metadata": {"role": "desk"}})";

// Ends the process when the test body has not finished in time: a deadlock cannot be joined.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "watchdog: route threads still running after %llds, deadlock suspected\n",
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  test::HeapMutex<> mutex_;
  std::condition_variable_any done_cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(AppControllerRoutesConcurrency, DiscoveryMaintenanceTransactionsAndDeskWritesTogether) {
  auto c = make_test_controller({.settings = {{"hid", {{"identify_timeout_ms", 20}}}},
                                 .clock = make_steady_clock(),
                                 .openrgb_enabled = false});
  AppControllerTestPeer peer(*c);
  auto main = std::make_shared<SimulatedAmbientController>("/dev/hidraw-main");
  auto desk = std::make_shared<SimulatedAmbientController>("/dev/hidraw-desk");
  desk->set_legacy_identify_reply(DESK_LIGHT_REPLY);
  c.hid_bus->attach(main);
  c.hid_bus->attach(desk);
  c->set_group_profile("desk_ambient", {.mode = "solid", .solid_color = std::vector<double>{0, 80, 160}});
  c->discover_devices();
  ASSERT_TRUE(peer.has_secondary_route());
  peer.combined_worker().start();
  peer.desk_worker().start();

  AmbientCommandChannel commands(
      AmbientRoute{.transport = [&] { return peer.primary_transport(); }, .device = [&] { return peer.primary_device(); }},
      peer.control_lock(), peer.combined_worker(), make_steady_clock(), nullptr);

  std::atomic<bool> stop{false};
  std::atomic<int> discoveries{0}, passes{0}, transactions{0}, answered{0};
  {
    Watchdog watchdog(std::chrono::seconds(180));
    std::thread discovery([&] {
      while (!stop) {
        c->discover_devices();
        ++discoveries;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
    });
    std::thread loop([&] {
      // The output loop's route step and frames; each pass is a second later for the route timers.
      for (double t = 1000.0; !stop; t += 1.0) {
        peer.maintain_routes(t);
        peer.dispatch();
        ++passes;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::thread transacting([&] {
      while (!stop) {
        try {
          const auto reply = commands._ambient_command_transact(AMBIENT_CMD_CFG_HAS_MIC, {}, 50);
          if (!reply.empty()) ++answered;
        } catch (const std::exception&) {
          // No route at this moment, or the controller was unplugged mid-transaction.
        }
        ++transactions;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });

    for (int round = 0; round < 12; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      c.hid_bus->detach(round % 2 == 0 ? desk : main);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      c.hid_bus->attach(round % 2 == 0 ? desk : main);
    }
    while (discoveries < 3 || passes < 50 || transactions < 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    discovery.join();
    loop.join();
    transacting.join();
  }
  peer.combined_worker().stop();
  peer.desk_worker().stop();

  EXPECT_GT(answered, 0) << "some transactions reached the controller";
  EXPECT_FALSE(desk->written().empty()) << "the desk worker wrote meanwhile";
  for (const auto& device : {main, desk}) {
    EXPECT_EQ(device->calls_after_close(), 0) << device->path_text();
    EXPECT_EQ(device->overlapping_calls(), 0) << device->path_text();
  }
  // Under a sanitizer on a busy machine one identify can run out of its time: a scan after it
  // finds both again, as the user's next scan would.
  const auto both_routed = [&] { return peer.has_primary_route() && peer.has_secondary_route(); };
  for (int scan = 0; scan < 3 && (scan == 0 || !both_routed()); ++scan) c->discover_devices();
  EXPECT_TRUE(peer.has_primary_route());
  EXPECT_TRUE(peer.has_secondary_route());
  EXPECT_EQ(main->open_handles(), 1) << "every transport but the routed one was closed";
  EXPECT_EQ(desk->open_handles(), 1);
}

}  // namespace
}  // namespace brilvane
