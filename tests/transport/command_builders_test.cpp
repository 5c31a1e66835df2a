/*
 * Checks how caller values turn into command bytes: which are wrapped, clamped, padded, cut or
 * refused. The payload tests build a packet and read it back through the parser, so they also
 * depend on a correct header, length and CRC; the command is read straight from byte 2. Colour and
 * audio segments fill a fixed 58-byte payload, while the mode packet carries three bytes. The
 * legacy frame is a separate format with its own length field and is compared byte by byte.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "transport/protocol.h"

namespace brilvane {
namespace {

// value() throws when the parser rejects the packet, so a broken header or CRC ends the test
// instead of passing for an empty payload.
std::vector<uint8_t> payload_of(const std::vector<uint8_t>& packet) {
  return _parse_ambient_packet(packet).value().payload;
}

TEST(CommandBuilders, ModePacketWrapsAndClamps) {
  struct Case {
    int mode, source, music_mode;
    std::vector<uint8_t> payload;
  };
  // Mode and source keep their low byte: 256 becomes 0, -1 becomes 255 and 257 becomes 1. Music
  // mode is clamped to 1..16, and before it is narrowed: -5 cut to a byte first would be 251 and
  // end up as 16, not 1.
  const std::vector<Case> cases = {
      {1, 0, 0, {1, 0, 1}},  {1, 0, 17, {1, 0, 16}}, {2, 1, 16, {2, 1, 16}},
      {256, 0, 1, {0, 0, 1}}, {-1, 0, 1, {255, 0, 1}}, {0, 257, -5, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.source << "/" << c.music_mode);
    const auto packet = build_mode_packet(c.mode, c.source, c.music_mode);
    EXPECT_EQ(packet[2], AMBIENT_CMD_SET_MODE);
    EXPECT_EQ(payload_of(packet), c.payload);
  }
  EXPECT_EQ(payload_of(build_mode_packet(0)), (std::vector<uint8_t>{0, 0, 1}));
}

TEST(CommandBuilders, ColorSegmentLayout) {
  std::vector<Rgb> five;
  for (uint8_t i = 0; i < 5; ++i) five.push_back({static_cast<uint8_t>(i * 3 + 1), static_cast<uint8_t>(i * 3 + 2),
                                                  static_cast<uint8_t>(i * 3 + 3)});
  auto payload = payload_of(build_color_segment_packet(0, five));
  ASSERT_EQ(payload.size(), 58u);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(payload[i], i + 1);
  for (size_t i = 15; i < 58; ++i) EXPECT_EQ(payload[i], 0) << i;

  // Red holds the pixel number. 58 bytes fit 19 whole pixels, so pixel 18 starts at 18 * 3 = 54
  // and byte 57 stays zero instead of taking the red of pixel 19. Segment 1 still reads from the
  // start of the span, so a caller has to pass that segment's own pixels.
  std::vector<Rgb> frame(38);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = {static_cast<uint8_t>(i), 0, 0};
  payload = payload_of(build_color_segment_packet(1, frame));
  EXPECT_EQ(payload[54], 18);  // pixel 18 is the last one carried
  EXPECT_EQ(payload[57], 0);

  const std::vector<Rgb> white(19, Rgb{255, 255, 255});
  std::vector<uint8_t> expected(57, 0xFF);
  expected.push_back(0x00);
  EXPECT_EQ(payload_of(build_color_segment_packet(0, white)), expected);
}

TEST(CommandBuilders, SegmentIndexChoosesCommand) {
  // Index 0 selects 0x02; the other indexes tried, -1 included, share 0x03 and are not refused.
  const std::vector<std::pair<int, uint8_t>> cases = {{0, 0x02}, {1, 0x03}, {2, 0x03}, {-1, 0x03}};
  for (const auto& [index, command] : cases) {
    EXPECT_EQ(build_color_segment_packet(index, std::span<const Rgb>{})[2], command) << index;
    EXPECT_EQ(build_audio_segment_packet(index, std::span<const int>{})[2], command) << index;
  }
}

TEST(CommandBuilders, FlatColorsMatchTriplesAndMustBeWhole) {
  const std::vector<Rgb> rows = {{1, 2, 3}, {4, 5, 6}};
  const std::vector<uint8_t> flat = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(build_color_segment_packet(0, flat), build_color_segment_packet(0, rows));
  // Four bytes are one pixel and a stray byte, which is refused instead of dropped.
  const std::vector<uint8_t> ragged = {1, 2, 3, 4};
  EXPECT_THROW(build_color_segment_packet(0, ragged), std::invalid_argument);
}

TEST(CommandBuilders, AudioSegmentAndUint8Array) {
  // Levels are clamped, not wrapped: -4 gives 0 and 300 gives 255, where wrapping would give 252
  // and 44.
  const std::vector<int> levels = {10, 20, -4, 300};
  auto payload = payload_of(build_audio_segment_packet(0, levels));
  ASSERT_EQ(payload.size(), 58u);
  EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 4), (std::vector<uint8_t>{10, 20, 0, 255}));
  for (size_t i = 4; i < 58; ++i) EXPECT_EQ(payload[i], 0) << i;

  // The size argument is exact: three values are padded with zeros to 19, and 25 values are cut to
  // the first 19, ending at 18.
  const std::vector<int> three = {7, 8, 9};
  std::vector<uint8_t> padded = {7, 8, 9};
  padded.resize(19, 0);
  EXPECT_EQ(_as_uint8_array(three, 19), padded);
  std::vector<int> many(25);
  for (int i = 0; i < 25; ++i) many[i] = i;
  const auto cut = _as_uint8_array(many, 19);
  ASSERT_EQ(cut.size(), 19u);
  EXPECT_EQ(cut.back(), 18);
}

TEST(CommandBuilders, LegacyFramePacket) {
  EXPECT_EQ(build_frame_packet({}), (std::vector<uint8_t>{0x02, 0x00, 0x00}));

  // The length is little-endian: 300 is 0x012C, sent as 0x2C 0x01. Three header bytes and 300 data
  // bytes make 303, with no padding or check byte.
  std::vector<uint8_t> frame(300);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);
  const auto packet = build_frame_packet(frame);
  ASSERT_EQ(packet.size(), 303u);
  EXPECT_EQ(packet[0], 0x02);
  EXPECT_EQ(packet[1], 0x2C);
  EXPECT_EQ(packet[2], 0x01);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), packet.begin() + 3));

  const std::vector<uint8_t> largest(LEGACY_FRAME_MAX_BYTES, 1);
  const auto full = build_frame_packet(largest);
  EXPECT_EQ(full[1], 0xFF);
  EXPECT_EQ(full[2], 0xFF);
  // A longer frame would wrap its 16-bit length and the device would misread every byte after.
  const std::vector<uint8_t> too_long(LEGACY_FRAME_MAX_BYTES + 1, 1);
  EXPECT_THROW(build_frame_packet(too_long), std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
