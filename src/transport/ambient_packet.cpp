/*
 * Builds and checks fixed-size reports that share one layout and one checksum. Building fills
 * header, command, length and payload, then seals them with the CRC. Parsing runs the checks in
 * reverse trust order: size, header, checksum, and only then the length field. The public wrappers
 * add a name or turn a rejected report into an exception.
 */
#include "transport/ambient_packet.h"

#include <algorithm>
#include <stdexcept>

namespace brilvane {

uint8_t crc8_atm(std::span<const uint8_t> data) {
  uint8_t crc = 0x00;
  for (const uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The cast drops the bit shifted out: for the single byte 0x01, seven shifts give 0x80 and
      // the eighth gives 0x07.
      crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
    }
  }
  return crc;
}

std::vector<uint8_t> _build_ambient_packet(int cmd, std::span<const uint8_t> payload) {
  const size_t n = std::min(payload.size(), AMBIENT_MAX_PAYLOAD);
  std::vector<uint8_t> packet(HID_REPORT_SIZE, 0x00);
  packet[0] = AMBIENT_PACKET_HEADER[0];
  packet[1] = AMBIENT_PACKET_HEADER[1];
  packet[2] = static_cast<uint8_t>(cmd & 0xFF);
  packet[3] = static_cast<uint8_t>((n >> 8) & 0xFF);
  packet[4] = static_cast<uint8_t>(n & 0xFF);
  std::copy_n(payload.begin(), n, packet.begin() + AMBIENT_PAYLOAD_OFFSET);
  // Must come last, since the CRC covers every byte before it, padding included.
  packet[HID_REPORT_SIZE - 1] = crc8_atm(std::span(packet).first(HID_REPORT_SIZE - 1));
  return packet;
}

std::vector<uint8_t> build_ambient_command_packet(int cmd, std::span<const uint8_t> payload) {
  return _build_ambient_packet(cmd, payload);
}

std::optional<AmbientMessage> _parse_ambient_packet(std::span<const uint8_t> raw) {
  if (raw.empty()) return std::nullopt;
  if (raw[0] == 0x00 && raw.size() >= HID_REPORT_SIZE + 1) raw = raw.subspan(1);
  if (raw.size() < HID_REPORT_SIZE) return std::nullopt;
  if (raw[0] != AMBIENT_PACKET_HEADER[0] || raw[1] != AMBIENT_PACKET_HEADER[1]) return std::nullopt;
  // The last byte of the whole input is the check byte: trailing bytes after a report fail here.
  if (crc8_atm(raw.first(raw.size() - 1)) != raw.back()) return std::nullopt;
  const size_t n = (static_cast<size_t>(raw[3]) << 8) | raw[4];
  // The field can claim up to 65535 bytes; this bound keeps the subspan below inside the report.
  if (n > AMBIENT_MAX_PAYLOAD) return std::nullopt;
  const auto payload = raw.subspan(AMBIENT_PAYLOAD_OFFSET, n);
  return AmbientMessage{raw[2], std::vector<uint8_t>(payload.begin(), payload.end())};
}

AmbientMessage parse_ambient_command_response(std::span<const uint8_t> raw) {
  auto message = _parse_ambient_packet(raw);
  if (!message) throw std::invalid_argument("invalid ambient command response");
  return std::move(*message);
}

}  // namespace brilvane
