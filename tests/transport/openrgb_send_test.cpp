#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "openrgb_test_support.h"
#include "support/eventually.h"
#include "support/heap_mutex.h"
#include "support/thread_sleeping.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using testing::make_test_controller;
using testing::make_test_zone;
using testing::OpenRGBSdkServer;
using testing::TransportRig;

LedFrame ramp(size_t rows) {
  LedFrame frame;
  for (size_t i = 0; i < rows; ++i) frame.push_back({static_cast<uint8_t>(i + 1), 0, static_cast<uint8_t>(100 + i)});
  return frame;
}

std::vector<uint8_t> reds(const std::vector<OpenRGBColor>& colors) {
  std::vector<uint8_t> values;
  for (const auto& c : colors) values.push_back(c.red);
  return values;
}

struct SendRig : TransportRig {
  std::unique_ptr<OpenRGBSdkServer> server;
  std::unique_ptr<OpenRGBTransport> transport;
  explicit SendRig(std::vector<OpenRGBController> controllers, bool swap = false) {
    server = serve(std::move(controllers));
    transport = make(false, swap);
    EXPECT_TRUE(transport->connect());  // sending never connects by itself
  }
  // Colours as the server holds them once everything sent so far has been handled: a round trip
  // on the transport's own connection comes back only after the requests before it.
  std::vector<OpenRGBColor> shown(size_t device = 0) {
    transport->discover_devices();
    return server->controllers()[device].colors;
  }
};

TEST(OpenRGBSend, WholeDeviceCutsLongFramesAndPadsShortOnes) {
  SendRig rig({make_test_controller("Strip", 4, {make_test_zone("Z", 10)})});
  EXPECT_TRUE(rig.transport->send("openrgb-0", ramp(12)));
  EXPECT_THAT(reds(rig.shown()), ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  EXPECT_TRUE(rig.transport->send("openrgb-0", ramp(6))) << "short frames are filled, not failed";
  EXPECT_THAT(reds(rig.shown()), ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 6, 6, 6, 6));
  EXPECT_TRUE(rig.transport->_connected());
  EXPECT_EQ(rig.server->count_of(OPENRGB_SETCUSTOMMODE), 1u) << "direct mode once per device";
  EXPECT_EQ(rig.server->count_of(OPENRGB_UPDATELEDS), 2u);
  EXPECT_TRUE(rig.server->malformed_requests().empty());
}

TEST(OpenRGBSend, ZoneSplit) {
  struct Case {
    size_t rows;
    std::vector<uint8_t> expected;  // red values across the device's 10 LEDs; 0 = untouched
    size_t zone_updates;
  };
  const Case cases[] = {
      {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2},
      {6, {1, 2, 3, 4, 5, 6, 6, 6, 6, 6}, 2},
      {3, {1, 2, 3, 3, 0, 0, 0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    SendRig rig({make_test_controller(
        "Board", 0, {make_test_zone("A", 4), make_test_zone("Empty", 0), make_test_zone("B", 6)})});
    EXPECT_TRUE(rig.transport->send("openrgb-0", ramp(c.rows))) << c.rows;
    EXPECT_EQ(reds(rig.shown()), c.expected) << c.rows;
    EXPECT_EQ(rig.server->count_of(OPENRGB_UPDATEZONELEDS), c.zone_updates) << c.rows;
    EXPECT_EQ(rig.server->count_of(OPENRGB_UPDATELEDS), 0u);
  }
}

TEST(OpenRGBSend, ZonesWithoutLedsFallBackToTheWholeDevice) {
  auto controller = make_test_controller("Odd", 4, {make_test_zone("A", 0), make_test_zone("B", 0)});
  controller.leds.resize(8);
  controller.colors.resize(8);
  SendRig rig({controller});
  EXPECT_TRUE(rig.transport->send("openrgb-0", ramp(8)));
  EXPECT_EQ(rig.server->count_of(OPENRGB_UPDATEZONELEDS), 0u);
  EXPECT_EQ(reds(rig.shown()).back(), 8);
}

TEST(OpenRGBSend, SwapsRedAndBlue) {
  SendRig rig({make_test_controller("Strip", 4, {make_test_zone("Z", 1)})}, /*swap=*/true);
  EXPECT_TRUE(rig.transport->send("openrgb-0", {{10, 20, 30}}));
  EXPECT_EQ(rig.shown()[0], (OpenRGBColor{30, 20, 10}));
}

TEST(OpenRGBSend, FindsDevicesByIdWithoutDiscovery) {
  std::vector<OpenRGBController> controllers;
  for (int i = 0; i < 4; ++i) controllers.push_back(make_test_controller("S", 4, {make_test_zone("Z", 2)}));
  SendRig rig(controllers);
  EXPECT_TRUE(rig.transport->send("openrgb-3", ramp(2)));
  EXPECT_EQ(reds(rig.shown(3)), (std::vector<uint8_t>{1, 2}));
  EXPECT_FALSE(rig.transport->send("openrgb-9", ramp(2))) << "unknown id";
  EXPECT_TRUE(rig.transport->_connected()) << "an unknown id keeps the connection";
}

TEST(OpenRGBSend, FailuresAndWhetherTheyDropTheConnection) {
  struct Case {
    const char* uuid;
    size_t rows;
    bool keeps_connection;
  };
  const Case cases[] = {
      {"hid-0", 3, true},        // another kind of device
      {"openrgb-0", 0, true},    // no rows
      {"openrgb-x", 3, false},   // no number after the prefix
  };
  for (const auto& c : cases) {
    SendRig rig({make_test_controller("Strip", 4, {make_test_zone("Z", 3)})});
    ASSERT_TRUE(rig.transport->connect());
    EXPECT_FALSE(rig.transport->send(c.uuid, ramp(c.rows))) << c.uuid;
    EXPECT_EQ(rig.transport->_connected(), c.keeps_connection) << c.uuid;
    EXPECT_EQ(rig.server->count_of(OPENRGB_UPDATELEDS), 0u) << c.uuid;
  }
}

TEST(OpenRGBSend, LostServerDisconnectsThenReconnects) {
  SendRig rig({make_test_controller("Board", 0, {make_test_zone("A", 2), make_test_zone("B", 2)})});
  ASSERT_TRUE(rig.transport->send("openrgb-0", ramp(4)));
  rig.server->drop_connections();
  // The first write after the drop may still be accepted by the socket; within a few frames the
  // loss is seen, the transport disconnects, and a later frame connects afresh.
  bool failed = false;
  for (int i = 0; i < 20 && !failed; ++i) failed = !rig.transport->send("openrgb-0", ramp(4));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(rig.transport->_connected());
  // The transport's own thread connects again; meanwhile frames fail without waiting.
  EXPECT_TRUE(test::eventually([&] { return rig.transport->send("openrgb-0", ramp(4)); }));
  EXPECT_EQ(rig.server->count_of(OPENRGB_SETCUSTOMMODE), 2u) << "direct mode set again after reconnecting";
}

// While no server answers, a frame neither connects nor starts anything on the sending thread: it
// fails at once and leaves the connecting (and a server start, with its wait for the port) to the
// transport's own thread. Here that start never ends while the frames are sent.
TEST(OpenRGBSend, WithoutAConnectionFramesFailAtOnceWhileTheTransportConnectsOnItsOwn) {
  TransportRig rig;
  rig.app_folder.write_file("third_party/OpenRGB/openrgb");
  test::HeapMutex<> gate_mutex;
  std::condition_variable_any gate;
  bool starting = false;
  bool released = false;
  std::unique_ptr<OpenRGBSdkServer> server;
  rig.processes.on_start = [&](const ProcessStartRequest&) {
    std::unique_lock lock(gate_mutex);
    starting = true;
    gate.notify_all();
    gate.wait(lock, [&] { return released; });
    server = rig.serve({make_test_controller("Strip", 4, {make_test_zone("Z", 3)})});
  };
  auto services = rig.services();
  services.clock = MonotonicClock::system();  // the transport's thread really waits for the port
  OpenRGBTransport transport(OpenRGBTransportOptions{.port = rig.port, .auto_start = true, .swap_rb = false},
                             services);

  const auto release = [&] {
    {
      std::lock_guard lock(gate_mutex);
      released = true;
    }
    gate.notify_all();
  };
  std::future<bool> first;
  struct ReleaseAtEnd {  // before `first` is waited for on the way out, should an assertion fail
    std::function<void()> release;
    ~ReleaseAtEnd() { release(); }
  } release_at_end{release};

  first = std::async(std::launch::async, [&] { return transport.send("openrgb-0", ramp(3)); });
  {
    std::unique_lock lock(gate_mutex);
    ASSERT_TRUE(gate.wait_for(lock, std::chrono::seconds(10), [&] { return starting; }));
  }
  // The server start is held: a frame that waited for it would not come back.
  ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the frame waits for the server";
  EXPECT_FALSE(first.get());
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(transport.send("openrgb-0", ramp(3)));
  EXPECT_FALSE(transport._connected());
  release();
  EXPECT_TRUE(test::eventually([&] { return transport.send("openrgb-0", ramp(3)); }, std::chrono::seconds(10)));
}

// A frame cut short half-way leaves the server a request it cannot read to its end: nothing may
// follow it on that link, not even the last frame queued for the end of the output; a server that
// reads on sees only whole packets. (A frame cut short before any of it went out leaves the link
// in step, and a last frame may follow it; the rounds go on until one was cut half-way.)
TEST(OpenRGBSend, NothingFollowsAFrameCutShortHalfWay) {
  constexpr uint32_t LARGEST_ZONE = 65535;
  bool cut_half_way = false;
  for (int round = 0; round < 5 && !cut_half_way; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TransportRig rig;
    rig.timeouts.request_s = 60.0;
    auto server = rig.serve({make_test_controller("Wall", 0, {make_test_zone("Panel", LARGEST_ZONE, LARGEST_ZONE)})});
    std::atomic<bool> cut{false};
    auto services = rig.services();
    services.interrupted = [&cut] { return cut.load(); };
    auto transport = std::make_unique<OpenRGBTransport>(OpenRGBTransportOptions{.port = rig.port, .swap_rb = false},
                                                        services);
    ASSERT_EQ(transport->discover_devices().size(), 1u);
    const LedFrame green(LARGEST_ZONE, Rgb{0, 255, 0});
    ASSERT_TRUE(transport->send("openrgb-0", green));
    server->pause_reading(true);
    // Frames go out until one can be written no further: the sending thread then waits for room.
    std::atomic<pid_t> sending_thread{0};
    std::thread sending([&] {
      sending_thread = test::kernel_thread_id();
      while (transport->send("openrgb-0", green)) {
      }
    });
    ASSERT_TRUE(test::eventually([&] { return sending_thread != 0 && test::thread_sleeping(sending_thread); },
                                 std::chrono::seconds(30)));
    cut = true;
    sending.join();
    cut = false;
    server->pause_reading(false);
    cut_half_way = !transport->queue_frame("openrgb-0", LedFrame(LARGEST_ZONE, Rgb{0, 0, 0}));
    transport.reset();
    ASSERT_TRUE(test::eventually([&] { return server->open_connections() == 0; }, std::chrono::seconds(30)))
        << "the server never read the link to its end";
    EXPECT_EQ(server->malformed_requests(), std::vector<std::string>{});
  }
  EXPECT_TRUE(cut_half_way) << "no frame was cut short half-way, or a frame followed one that was";
}

TEST(OpenRGBSend, SendFromTwoThreadsWhileDiscovering) {
  SendRig rig({make_test_controller("Strip", 4, {make_test_zone("Z", 30)})});
  std::atomic<bool> stop{false};
  std::thread output([&] {
    while (!stop) rig.transport->send("openrgb-0", ramp(30));
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.transport->discover_devices().size(), 1u);
  stop = true;
  output.join();
  EXPECT_TRUE(rig.server->malformed_requests().empty());
}

}  // namespace
}  // namespace brilvane
