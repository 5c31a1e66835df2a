// Minimal stand-in; replaced by the real module.
#include "transport/protocol.h"

#include <algorithm>

namespace brilvane {
namespace {
constexpr size_t REPORT_SIZE = 64;

std::vector<uint8_t> report(uint8_t cmd, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(REPORT_SIZE, 0);
  out[0] = cmd;
  // The command takes the first byte, leaving 63 for the payload; anything longer is cut off and a
  // shorter one stays zero-padded.
  std::copy_n(payload.begin(), std::min(payload.size(), REPORT_SIZE - 1), out.begin() + 1);
  return out;
}
}  // namespace

std::vector<uint8_t> build_power_packet(bool enabled) { return report(0x04, {uint8_t(enabled ? 1 : 0)}); }

std::vector<uint8_t> build_color_segment_packet(int segment_index, const LedFrame& colors) {
  std::vector<uint8_t> payload;
  for (int i = 0; i < AMBIENT_SEGMENT_PIXELS; ++i) {
    // A short frame is filled up with default Rgb values, and colours past the segment's 19 are
    // ignored. The payload is thus always 57 bytes, which fits.
    const Rgb c = i < static_cast<int>(colors.size()) ? colors[static_cast<size_t>(i)] : Rgb{};
    payload.insert(payload.end(), {c.r, c.g, c.b});
  }
  return report(segment_index == 0 ? 0x02 : 0x03, payload);
}

std::vector<uint8_t> build_pc_channel_packet() { return report(0x07, {1}); }

}  // namespace brilvane
