/*
 * Pins the byte layout of the 64-byte ambient HID packet from both ends, building and parsing.
 * Builder output is compared with literal bytes, and built packets are then fed to the parser
 * whole, behind a report id, cut short or damaged. Bytes 0 to 4 hold 0x55 0xAA, the command, a
 * zero and the payload length; the payload starts at byte 5, and the last byte is a CRC-8 over the
 * 63 bytes before it. Packet tests that recompute check bytes rely on the CRC test that comes
 * first.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "transport/protocol.h"

namespace brilvane {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Values count up from 1 by default, so none of the first 255 equals the zero padding and a
// shifted or dropped byte shows. Beyond that the cast wraps to 0.
std::vector<uint8_t> sequence(size_t count, uint8_t first = 1) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

TEST(Crc8, PublishedCheckValues) {
  EXPECT_EQ(crc8_atm(bytes_of("123456789")), 0xF4);
  EXPECT_EQ(crc8_atm(bytes_of("abc")), 0x5F);
  EXPECT_EQ(crc8_atm({}), 0x00);
}

struct WorkedPacket {
  const char* name;
  std::vector<uint8_t> packet;
  std::vector<uint8_t> expected_start;
  uint8_t expected_check;
};

TEST(AmbientPacket, WorkedExamples) {
  const std::vector<WorkedPacket> cases = {
      {"identify", build_identify_packet(), {0x55, 0xAA, 0x00, 0x00, 0x00}, 0x8E},
      {"power on", build_power_packet(true), {0x55, 0xAA, 0x04, 0x00, 0x01, 0x01}, 0xC1},
      {"power off", build_power_packet(false), {0x55, 0xAA, 0x04, 0x00, 0x01, 0x00}, 0x88},
      {"pc channel", build_pc_channel_packet(), {0x55, 0xAA, 0x07, 0x00, 0x00}, 0xB3},
      {"screen mode, pc source", build_mode_packet(AMBIENT_MODE_SCREEN, AMBIENT_AUDIO_SOURCE_PC, 1),
       {0x55, 0xAA, 0x01, 0x00, 0x03, 0x00, 0x01, 0x01}, 0x64},
  };
  for (const WorkedPacket& c : cases) {
    SCOPED_TRACE(c.name);
    // Fatal on purpose: the three-iterator std::equal and the indexing below would read past the
    // end of a shorter packet.
    ASSERT_EQ(c.packet.size(), HID_REPORT_SIZE);
    EXPECT_TRUE(std::equal(c.expected_start.begin(), c.expected_start.end(), c.packet.begin()));
    // For the identify packet this covers bytes 5 to 62; byte 63 is left out because it holds the
    // check byte.
    for (size_t i = c.expected_start.size(); i < HID_REPORT_SIZE - 1; ++i) EXPECT_EQ(c.packet[i], 0) << i;
    EXPECT_EQ(c.packet.back(), c.expected_check);
  }
}

TEST(AmbientPacket, PayloadLengthAndCommandRules) {
  const auto empty = _build_ambient_packet(0x02);
  EXPECT_EQ(empty[3], 0x00);
  EXPECT_EQ(empty[4], 0x00);

  const auto full = _build_ambient_packet(0x02, sequence(58));
  EXPECT_EQ(full[4], 58);
  EXPECT_EQ(std::vector<uint8_t>(full.begin() + 5, full.begin() + 63), sequence(58));

  // 70 bytes exceed the room of 64 - 5 - 1 = 58, so the tail is dropped without an error and the
  // length byte says 58 (0x3A), not 70.
  const auto cut = build_ambient_command_packet(0x02, sequence(70));
  EXPECT_EQ(cut[3], 0x00);
  EXPECT_EQ(cut[4], 0x3A);
  EXPECT_EQ(std::vector<uint8_t>(cut.begin() + 5, cut.begin() + 63), sequence(58));
  EXPECT_EQ(cut.back(), crc8_atm(std::span(cut).first(63)));

  // The command keeps its low byte: 0x183 goes out as 0x83.
  EXPECT_EQ(_build_ambient_packet(0x183)[2], 0x83);
}

TEST(AmbientPacket, ParseRoundTripAndReportId) {
  const auto payload = sequence(7, 0x10);
  const auto packet = _build_ambient_packet(AMBIENT_CMD_BUTTON_REPORT, payload);
  EXPECT_EQ(_parse_ambient_packet(packet), (AmbientMessage{AMBIENT_CMD_BUTTON_REPORT, payload}));

  std::vector<uint8_t> with_id{0x00};
  with_id.insert(with_id.end(), packet.begin(), packet.end());
  EXPECT_EQ(_parse_ambient_packet(with_id), (AmbientMessage{AMBIENT_CMD_BUTTON_REPORT, payload}));

  // A 0x00 in front of fewer than 65 bytes is not a report id: the header test fails.
  std::vector<uint8_t> short_with_id(with_id.begin(), with_id.end() - 1);
  EXPECT_FALSE(_parse_ambient_packet(short_with_id));

  // Without a leading 0x00 the last byte of the whole input is the check byte.
  std::vector<uint8_t> trailing = packet;
  // The CRC of a message followed by its own check byte is 0, so an appended 0x01 is sure to
  // mismatch, while an appended 0x00 would match.
  trailing.push_back(0x01);
  EXPECT_FALSE(_parse_ambient_packet(trailing));

  EXPECT_EQ(_parse_ambient_packet(_build_ambient_packet(0x07)), (AmbientMessage{0x07, {}}));
  EXPECT_FALSE(_parse_ambient_packet({}));
  EXPECT_FALSE(_parse_ambient_packet(std::span(packet).first(63)));
}

TEST(AmbientPacket, ImpossibleLengthRejectedDespiteRightCrc) {
  auto packet = _build_ambient_packet(0x02, sequence(58));
  // A length of 59 would span bytes 5 to 63 and take in the check byte. The CRC is recomputed so
  // that the length rule has to do the rejecting; going back to 58 by the same steps must parse
  // again.
  packet[4] = 59;
  packet[63] = crc8_atm(std::span(packet).first(63));
  EXPECT_FALSE(_parse_ambient_packet(packet));
  packet[4] = 58;
  packet[63] = crc8_atm(std::span(packet).first(63));
  EXPECT_TRUE(_parse_ambient_packet(packet));
}

TEST(AmbientPacket, EverySingleBitFlipIsRejected) {
  const auto packet = build_mode_packet(AMBIENT_MODE_MUSIC, AMBIENT_AUDIO_SOURCE_PC, 5);
  // Without this, a packet that did not parse in the first place would make all 512 flips look
  // rejected.
  ASSERT_TRUE(_parse_ambient_packet(packet));
  for (size_t byte = 0; byte < HID_REPORT_SIZE; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      auto damaged = packet;
      damaged[byte] ^= static_cast<uint8_t>(1u << bit);
      EXPECT_FALSE(_parse_ambient_packet(damaged)) << "byte " << byte << " bit " << bit;
    }
  }
}

TEST(AmbientPacket, CheckedParseThrowsOnlyTheOneText) {
  const auto power = build_power_packet(true);
  EXPECT_EQ(parse_ambient_command_response(power), (AmbientMessage{AMBIENT_CMD_POWER, {0x01}}));
  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{}, std::vector<uint8_t>(64, 0x00)}) {
    try {
      parse_ambient_command_response(bad);
      // Returning normally counts as a failure; a different exception type escapes the catch and
      // fails the test too.
      ADD_FAILURE() << "no error for invalid input";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "invalid ambient command response");
    }
  }
}

}  // namespace
}  // namespace brilvane
