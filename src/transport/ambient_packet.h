#pragma once
// Framing of the controller's 64-byte report (both directions):
//   0x55 0xAA, command, payload length (16-bit big-endian, at most 58), payload, zero padding,
//   CRC-8 of bytes 0..62 in byte 63.
// Every outgoing report is made by _build_ambient_packet; every incoming one is validated by
// _parse_ambient_packet. Plain functions without state: any thread may call them at any time.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "transport/protocol_constants.h"

namespace brilvane {

// A validated incoming report: its command byte and its payload (0 to 58 bytes).
struct AmbientMessage {
  int command = 0;
  std::vector<uint8_t> payload;
  friend bool operator==(const AmbientMessage&, const AmbientMessage&) = default;
};

// CRC-8, polynomial 0x07, initial 0x00, not reflected, no final XOR (CRC-8/SMBUS).
uint8_t crc8_atm(std::span<const uint8_t> data);

// One 64-byte report. Only the command's low 8 bits are sent; a payload longer than 58 bytes is
// cut to its first 58. Never fails.
std::vector<uint8_t> _build_ambient_packet(int cmd, std::span<const uint8_t> payload = {});

// The same report under the name the command channel builds its configuration requests with.
std::vector<uint8_t> build_ambient_command_packet(int cmd, std::span<const uint8_t> payload = {});

// Validates one received report. A leading 0x00 is taken as the report id only in front of 65 or
// more bytes; the last byte of the input is the check byte. Short, foreign, damaged or
// impossible-length input gives nullopt; never throws.
std::optional<AmbientMessage> _parse_ambient_packet(std::span<const uint8_t> raw);

// Like _parse_ambient_packet, but throws std::invalid_argument("invalid ambient command response")
// for input that is not a valid report.
AmbientMessage parse_ambient_command_response(std::span<const uint8_t> raw);

}  // namespace brilvane
