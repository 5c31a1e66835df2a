/*
 * Turns host requests into packets, most by filling a payload and passing it with a command byte
 * to _build_ambient_packet. Both segment builders choose their command through segment_command,
 * and the flat colour overload regroups its bytes and ends in the Rgb overload, so the row limit
 * and the padding are kept in one place. The legacy frame bypasses that framing and gets its own
 * three-byte header.
 */
#include "transport/command_builders.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "transport/ambient_packet.h"

namespace brilvane {
namespace {

// Index 0 picks the first segment; any other value, negative ones included, picks the second, so
// an index out of range raises no error here.
uint8_t segment_command(int segment_index) {
  return segment_index == 0 ? AMBIENT_CMD_DATA_FIRST : AMBIENT_CMD_DATA_SECOND;
}

}  // namespace

std::vector<uint8_t> build_identify_packet() { return _build_ambient_packet(AMBIENT_CMD_HEARTBEAT); }

std::vector<uint8_t> build_pc_channel_packet() {
  return _build_ambient_packet(AMBIENT_CMD_SWITCH_PC_CHANNEL);
}

std::vector<uint8_t> build_power_packet(bool enabled) {
  const uint8_t payload[1] = {static_cast<uint8_t>(enabled ? 0x01 : 0x00)};
  return _build_ambient_packet(AMBIENT_CMD_POWER, payload);
}

std::vector<uint8_t> build_mode_packet(int mode, int music_source, int music_mode) {
  // Masking wraps while clamping saturates: mode 257 goes out as 1, but music mode 40 becomes 16
  // and 0 becomes 1.
  const uint8_t payload[3] = {static_cast<uint8_t>(mode & 0xFF), static_cast<uint8_t>(music_source & 0xFF),
                              static_cast<uint8_t>(std::clamp(music_mode, 1, 16))};
  return _build_ambient_packet(AMBIENT_CMD_SET_MODE, payload);
}

std::vector<uint8_t> build_color_segment_packet(int segment_index, std::span<const Rgb> colors) {
  // Zero-initialised at full length, so pixels not supplied go out black and the payload size does
  // not depend on the colour count.
  std::array<uint8_t, AMBIENT_MAX_PAYLOAD> payload{};
  const size_t rows = std::min(colors.size(), AMBIENT_SEGMENT_PIXELS);
  for (size_t i = 0; i < rows; ++i) {
    payload[i * 3] = colors[i].r;
    payload[i * 3 + 1] = colors[i].g;
    payload[i * 3 + 2] = colors[i].b;
  }
  return _build_ambient_packet(segment_command(segment_index), payload);
}

std::vector<uint8_t> build_color_segment_packet(int segment_index, std::span<const uint8_t> flat_rgb) {
  // Tested before the division below, which would silently drop a partial triple: 7 values would
  // pass as two colours.
  if (flat_rgb.size() % 3 != 0) {
    throw std::invalid_argument("colour values do not form RGB triples: " + std::to_string(flat_rgb.size()) +
                                " values");
  }
  std::vector<Rgb> colors(flat_rgb.size() / 3);
  for (size_t i = 0; i < colors.size(); ++i) colors[i] = {flat_rgb[i * 3], flat_rgb[i * 3 + 1], flat_rgb[i * 3 + 2]};
  return build_color_segment_packet(segment_index, std::span<const Rgb>(colors));
}

std::vector<uint8_t> _as_uint8_array(std::span<const int> values, size_t expected_len) {
  std::vector<uint8_t> out(expected_len, 0);
  const size_t n = std::min(values.size(), expected_len);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(std::clamp(values[i], 0, 255));
  return out;
}

std::vector<uint8_t> build_audio_segment_packet(int segment_index, std::span<const int> levels) {
  std::vector<uint8_t> payload = _as_uint8_array(levels, AMBIENT_SEGMENT_PIXELS);
  payload.resize(AMBIENT_MAX_PAYLOAD, 0);
  return _build_ambient_packet(segment_command(segment_index), payload);
}

std::vector<uint8_t> build_frame_packet(std::span<const uint8_t> rgb_frame) {
  const size_t n = rgb_frame.size();
  // Must precede the header bytes: a length of 65536 would be written there as 0.
  if (n > LEGACY_FRAME_MAX_BYTES) {
    throw std::invalid_argument("legacy frame too long: " + std::to_string(n) + " bytes (at most " +
                                std::to_string(LEGACY_FRAME_MAX_BYTES) + ")");
  }
  std::vector<uint8_t> packet;
  packet.reserve(3 + n);
  packet.push_back(LEGACY_CMD_FRAME);
  // Low byte first: a frame of 300 bytes (0x012C) gives 0x2C, then 0x01.
  packet.push_back(static_cast<uint8_t>(n & 0xFF));
  packet.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
  packet.insert(packet.end(), rgb_frame.begin(), rgb_frame.end());
  return packet;
}

}  // namespace brilvane
