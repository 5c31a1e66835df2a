#pragma once
// Minimal stand-in; replaced by the real module.
// Controller report builders, only those the output loop calls.
#include <cstdint>
#include <vector>

#include "models/frames.h"

namespace brilvane {

inline constexpr int AMBIENT_TOTAL_PIXELS = 38;
inline constexpr int AMBIENT_SEGMENT_PIXELS = 19;

std::vector<uint8_t> build_power_packet(bool enabled);
std::vector<uint8_t> build_color_segment_packet(int segment_index, const LedFrame& colors);
std::vector<uint8_t> build_pc_channel_packet();

}  // namespace brilvane
