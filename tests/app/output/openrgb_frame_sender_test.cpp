/*
 * Checks a sender that passes LED frames to devices from a thread of its own, with
 * RecordingDevices in place of the real send function. A submitted set of frames goes through the
 * sender's thread into RecordingDevices::send, which notes the device and one byte of the frame.
 * The hold and holding flags let a test freeze a send midway, submit more or stop the sender
 * meanwhile, and then release it. In each test the devices are declared before the sender, because
 * its thread uses them until it ends.
 */
#include "app/output/openrgb_frame_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "support/eventually.h"
#include "support/heap_mutex.h"

namespace brilvane {
namespace {

// One value in each channel of all three LEDs, so the first red byte is enough to tell which frame
// arrived.
LedFrame frame_of(uint8_t value) { return LedFrame(3, Rgb{value, value, value}); }

// Records what reaches each device; a send can be held up until the test lets it go.
struct RecordingDevices {
  test::HeapMutex<> mutex;
  std::vector<std::pair<std::string, uint8_t>> sent;
  std::atomic<bool> hold{false};
  std::atomic<bool> holding{false};

  bool send(const std::string& uuid, const LedFrame& frame) {
    // The wait comes before the mutex is taken, so seen() stays usable while a send is held up.
    while (hold) {
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    holding = false;
    std::lock_guard lock(mutex);
    sent.emplace_back(uuid, frame.front().r);
    // The attempt is recorded even for the device that reports failure.
    return uuid != "gone";
  }
  std::vector<std::pair<std::string, uint8_t>> seen() {
    std::lock_guard lock(mutex);
    return sent;
  }
};

TEST(OpenRGBFrameSender, AHeldUpDeviceGetsOnlyTheNewestFrameAfterwardsAndSubmitNeverWaits) {
  RecordingDevices devices;
  OpenRGBFrameSender sender([&](const std::string& uuid, const LedFrame& frame) { return devices.send(uuid, frame); }, {},
                            0.25);
  sender.start();
  EXPECT_EQ(sender.last_round_reached(), std::nullopt) << "no round yet";
  devices.hold = true;
  sender.submit({{"a", frame_of(1)}});
  ASSERT_TRUE(test::eventually([&] { return devices.holding.load(); }));
  // Frame 1 is already inside its send, so these 49 submissions pile up behind it. Each replaces
  // the waiting one, which leaves only value 50 for both devices.
  for (uint8_t value = 2; value <= 50; ++value) sender.submit({{"a", frame_of(value)}, {"b", frame_of(value)}});
  devices.hold = false;
  ASSERT_TRUE(test::eventually([&] { return sender.idle(); }));
  const std::vector<std::pair<std::string, uint8_t>> expected = {{"a", 1}, {"a", 50}, {"b", 50}};
  EXPECT_EQ(devices.seen(), expected);
  EXPECT_EQ(sender.last_round_reached(), true);
  sender.submit({{"gone", frame_of(1)}});
  ASSERT_TRUE(test::eventually([&] { return sender.idle(); }));
  EXPECT_EQ(sender.last_round_reached(), false) << "a round that reached no device";
  // One device that accepts its frame is enough for the round to count as having reached
  // something.
  sender.submit({{"gone", frame_of(2)}, {"a", frame_of(2)}});
  ASSERT_TRUE(test::eventually([&] { return sender.idle(); }));
  EXPECT_EQ(sender.last_round_reached(), true);
  sender.stop();
}

TEST(OpenRGBFrameSender, StopWaitsForTheSendUnderWayAndDropsThePending) {
  RecordingDevices devices;
  std::atomic<int> upkeeps{0};
  OpenRGBFrameSender sender([&](const std::string& uuid, const LedFrame& frame) { return devices.send(uuid, frame); },
                            [&] { ++upkeeps; }, 0.01);
  sender.start();
  EXPECT_TRUE(test::eventually([&] { return upkeeps.load() >= 3; })) << "the upkeep runs while nothing is sent";
  devices.hold = true;
  sender.submit({{"a", frame_of(1)}});
  ASSERT_TRUE(test::eventually([&] { return devices.holding.load(); }));
  sender.submit({{"a", frame_of(2)}});
  double undelivered_during_stop = 0.0;
  // stop() blocks this thread, so another one has to release the send. No ASSERT may stand before
  // the join: an early return would destroy a joinable std::thread and end the process.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    undelivered_during_stop = sender.undelivered_for_s();
    devices.hold = false;
  });
  sender.stop();
  const auto seen_at_stop = devices.seen();
  release.join();
  EXPECT_EQ(seen_at_stop, (std::vector<std::pair<std::string, uint8_t>>{{"a", 1}}));
  EXPECT_GE(undelivered_during_stop, 0.1) << "the send held up at the stop no longer counted as waiting";
  // Reading the plain double on the line above is free of a race only because the join came first.
  EXPECT_EQ(sender.undelivered_for_s(), 0.0) << "nothing waits once the stop has ended the send";
  sender.submit({{"a", frame_of(3)}});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(devices.seen().size(), 1u) << "nothing is sent after the stop";
}

}  // namespace
}  // namespace brilvane
