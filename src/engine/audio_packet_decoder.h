#pragma once
// Turns captured endpoint packets into AudioBlocks. The sample layout is read once per capture from
// the endpoint's raw mix-format record: 32-bit float and 16-bit integer samples are decoded (int16
// divided by 32768), every other layout gives zero blocks of the packet's size.
#include <cstdint>
#include <vector>

#include "engine/audio_block.h"
#include "platform/audio/audio_endpoint_api.h"

namespace brilvane {

enum class PacketSampleFormat { float32, int16, undecoded };

struct PacketFormat {
  size_t channels = 1;     // at least 1
  size_t block_align = 1;  // bytes per frame, at least 1
  PacketSampleFormat sample_format = PacketSampleFormat::undecoded;
};

// Reads the format facts of a raw mix-format record; throws std::length_error when the record is
// shorter than its 18-byte header.
PacketFormat read_packet_format(const std::vector<uint8_t>& mix_format);

// A silent or empty packet gives zeros of max(1, frames) rows; a packet whose bytes hold fewer
// samples than frames × channels throws std::length_error.
AudioBlock decode_packet(const PacketFormat& format, const platform::CapturePacket& packet);

}  // namespace brilvane
