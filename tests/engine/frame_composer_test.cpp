/*
 * Checks how a device's zones and a rendered frame become one packet. The composer gets its packet
 * builder as a function; here frame_packet stands in for the protocol layer, so the tests can read
 * header and payload byte by byte. The LED count comes from the sum of the zones, is cut to the
 * rows at hand and then to what a 16-bit length can express.
 */
#include "engine/frame_composer.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

namespace brilvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Frames the payload the way the protocol layer's frame packet does: command 2, the 16-bit
// little-endian length, the bytes.
Bytes frame_packet(std::span<const uint8_t> rgb) {
  // Three header bytes precede the colours. Lengths above 65535 would lose their upper bits below,
  // so the cut has to happen before this call.
  Bytes out(3 + rgb.size());
  out[0] = 2;
  out[1] = static_cast<uint8_t>(rgb.size() & 0xFF);
  out[2] = static_cast<uint8_t>((rgb.size() >> 8) & 0xFF);
  std::copy(rgb.begin(), rgb.end(), out.begin() + 3);
  return out;
}

Device device_with(std::initializer_list<int> zone_counts) {
  Device device;
  for (int count : zone_counts) device.zones.push_back(Zone{.name = "zone", .led_count = count});
  return device;
}

// Builds the expected packet: the header once, then the same LED row the given number of times.
Bytes repeated(const Bytes& head, size_t times, const Bytes& row) {
  Bytes out = head;
  out.reserve(head.size() + times * row.size());
  for (size_t i = 0; i < times; ++i) {
    for (uint8_t byte : row) out.push_back(byte);
  }
  return out;
}

TEST(FrameComposer, LaysOutTheFirstRowsOfTheFrame) {
  const FrameComposer composer(frame_packet);
  const LedFrame frame(38, Rgb{10, 20, 30});
  // 20 + 18 LEDs take 38 x 3 = 114 bytes, 0x0072, stored low byte first.
  EXPECT_EQ(composer.compose(device_with({20, 18}), frame), repeated({0x02, 0x72, 0x00}, 38, {0x0A, 0x14, 0x1E}));
  // More LEDs than rows: the frame is taken whole, not padded.
  EXPECT_EQ(composer.compose(device_with({100}), frame), repeated({0x02, 0x72, 0x00}, 38, {0x0A, 0x14, 0x1E}));
  // Fewer LEDs than rows: the frame is cut.
  EXPECT_EQ(composer.compose(device_with({10}), frame), repeated({0x02, 0x1E, 0x00}, 10, {0x0A, 0x14, 0x1E}));
}

TEST(FrameComposer, KeepsRowOrderAndTheLengthField) {
  const FrameComposer composer(frame_packet);
  LedFrame frame;
  // Rows differ from one another, so a swapped row or channel shows up.
  for (int i = 0; i < 200; ++i) frame.push_back(Rgb{uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)});
  const Bytes packet = composer.compose(device_with({200}), frame);
  // 200 x 3 = 600 payload bytes, 0x0258, plus the header of 3.
  ASSERT_EQ(packet.size(), 603u);
  EXPECT_EQ(packet[1], 0x58);
  EXPECT_EQ(packet[2], 0x02);
  EXPECT_EQ((Bytes{packet[3 + 3 * 199], packet[4 + 3 * 199], packet[5 + 3 * 199]}), (Bytes{199, 200, 201}));
}

TEST(FrameComposer, DevicesWithoutLedsAndEmptyFramesCarryNoLeds) {
  const FrameComposer composer(frame_packet);
  const LedFrame frame(5, Rgb{1, 2, 3});
  // The zones 4 and -9 sum to -5, which counts as no LEDs. The result is still a whole packet with
  // length 0, not an empty one.
  for (const Device& device : {device_with({}), device_with({0}), device_with({4, -9})}) {
    EXPECT_EQ(composer.compose(device, frame), (Bytes{2, 0, 0}));
  }
  EXPECT_EQ(composer.compose(device_with({5}), LedFrame{}), (Bytes{2, 0, 0}));
}

TEST(FrameComposer, CutsFramesToWhatTheLengthFieldCanHold) {
  const FrameComposer composer(frame_packet);
  const LedFrame frame(30000, Rgb{1, 2, 3});
  const Bytes packet = composer.compose(device_with({30000}), frame);
  // 30000 LEDs would need 90000 bytes. The limit is 65535 / 3 = 21845 LEDs, which fills the length
  // field exactly, hence 0xFF twice.
  EXPECT_EQ(packet.size(), 3u + 3u * MAX_FRAME_PACKET_LEDS);
  EXPECT_EQ(packet[1], 0xFF);
  EXPECT_EQ(packet[2], 0xFF);
}

TEST(FrameComposer, BuilderErrorsReachTheCaller) {
  // The composer neither swallows nor replaces what its builder throws.
  const FrameComposer composer([](std::span<const uint8_t>) -> Bytes { throw std::runtime_error("no"); });
  EXPECT_THROW(composer.compose(device_with({3}), LedFrame(3)), std::runtime_error);
}

}  // namespace
}  // namespace brilvane
