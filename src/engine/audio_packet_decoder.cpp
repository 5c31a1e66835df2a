/*
 * Decoding has two stages: the raw format record is reduced to a channel count, a frame size and a
 * sample layout, and each packet is then read against that result. A layout that cannot be decoded
 * is no error; its packets still yield blocks with the right number of rows, filled with zeros.
 * Exceptions are kept for records and packets too short for what they claim to hold.
 */
#include "engine/audio_packet_decoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace brilvane {

using namespace platform;

PacketFormat read_packet_format(const std::vector<uint8_t>& mix_format) {
  if (mix_format.size() < sizeof(WaveFormatEx)) {
    throw std::length_error("mix format record of " + std::to_string(mix_format.size()) + " bytes");
  }
  WaveFormatEx header;
  // Copied into a local struct because a byte vector's contents may not be read directly as
  // another type.
  std::memcpy(&header, mix_format.data(), sizeof header);
  bool is_float = header.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  // An extensible record names its sample type in SubFormat, so the tag alone does not settle it.
  // The announced extra size is checked first, then the bytes really present.
  if (header.wFormatTag == WAVE_FORMAT_EXTENSIBLE && header.cbSize >= WAVE_FORMAT_EXTENSIBLE_EXTRA_BYTES) {
    if (mix_format.size() < sizeof(WaveFormatExtensible)) {
      throw std::length_error("extensible mix format record of " + std::to_string(mix_format.size()) + " bytes");
    }
    WaveFormatExtensible extensible;
    std::memcpy(&extensible, mix_format.data(), sizeof extensible);
    is_float = extensible.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  }
  PacketFormat format;
  format.channels = std::max<size_t>(1, header.nChannels);
  format.block_align = std::max<size_t>(1, header.nBlockAlign);
  if (is_float && header.wBitsPerSample == 32) {
    format.sample_format = PacketSampleFormat::float32;
  } else if (header.wBitsPerSample == 16) {
    format.sample_format = PacketSampleFormat::int16;
  }
  return format;
}

AudioBlock decode_packet(const PacketFormat& format, const CapturePacket& packet) {
  const size_t frames = packet.frames;
  // Tested before the data pointer is looked at, so a silent packet may come without data.
  if ((packet.flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || frames == 0) {
    return AudioBlock::zeros(std::max<size_t>(1, frames), format.channels);
  }
  AudioBlock block = AudioBlock::zeros(frames, format.channels);
  if (format.sample_format == PacketSampleFormat::undecoded) return block;
  const size_t sample_bytes = format.sample_format == PacketSampleFormat::float32 ? 4 : 2;
  const size_t byte_count = frames * format.block_align;
  // For 480 stereo int16 frames of 4 bytes each, 1920 bytes are present and 960 × 2 = 1920 are
  // needed.
  const size_t needed = block.samples.size() * sample_bytes;
  if (byte_count < needed || packet.data == nullptr) {
    throw std::length_error("packet holds " + std::to_string(byte_count) + " bytes, " + std::to_string(needed) +
                            " needed");
  }
  if (format.sample_format == PacketSampleFormat::float32) {
    std::memcpy(block.samples.data(), packet.data, needed);
  } else {
    for (size_t i = 0; i < block.samples.size(); ++i) {
      int16_t value;
      std::memcpy(&value, packet.data + i * 2, 2);
      // Maps -32768 to exactly -1.0 and 32767 to just under 1.0.
      block.samples[i] = static_cast<float>(value) / 32768.0f;
    }
  }
  return block;
}

}  // namespace brilvane
