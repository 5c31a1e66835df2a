/*
 * Checks how a raw wave format record is read into a sample format, and how packet bytes then
 * become float samples. The second test builds its PacketFormat values by hand, so decoding is
 * tried apart from parsing and also with sizes that do not fit together.
 */
#include "engine/audio_packet_decoder.h"

#include <gtest/gtest.h>

#include "support/fake_audio_system.h"

namespace brilvane {
namespace {

using namespace platform;
using testing::wave_format;

TEST(PacketFormat, ReadsTagsSubFormatsAndFloors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    PacketSampleFormat expected;
  };
  // An extensible record names its real format in the 22 extra bytes after the base record. With
  // 21 announced the sub-format is not complete, which gives undecoded and no error.
  const std::vector<Case> cases{
      {"float tag", wave_format(WAVE_FORMAT_IEEE_FLOAT, 2, 32), PacketSampleFormat::float32},
      {"extensible float", wave_format(WAVE_FORMAT_EXTENSIBLE, 2, 32, 22), PacketSampleFormat::float32},
      {"extensible float, cbSize 21", wave_format(WAVE_FORMAT_EXTENSIBLE, 2, 32, 21), PacketSampleFormat::undecoded},
      {"extensible pcm 16", wave_format(WAVE_FORMAT_EXTENSIBLE, 2, 16, 22, KSDATAFORMAT_SUBTYPE_PCM),
       PacketSampleFormat::int16},
      {"pcm 16", wave_format(WAVE_FORMAT_PCM, 1, 16), PacketSampleFormat::int16},
      {"pcm 24", wave_format(WAVE_FORMAT_PCM, 2, 24), PacketSampleFormat::undecoded},
      {"pcm 32", wave_format(WAVE_FORMAT_EXTENSIBLE, 2, 32, 22, KSDATAFORMAT_SUBTYPE_PCM),
       PacketSampleFormat::undecoded},
  };
  for (const Case& c : cases) EXPECT_EQ(read_packet_format(c.record).sample_format, c.expected) << c.name;

  std::vector<uint8_t> zero_channels = wave_format(WAVE_FORMAT_IEEE_FLOAT, 0, 32);
  const PacketFormat floored = read_packet_format(zero_channels);
  EXPECT_EQ(floored.channels, 1u);
  EXPECT_EQ(floored.block_align, 1u);
  // The base record is 18 bytes long, so 17 is one too few.
  EXPECT_THROW(read_packet_format(std::vector<uint8_t>(17)), std::length_error);
}

TEST(PacketDecoding, Int16ScaleUndecodedZerosAndShortBuffers) {
  const PacketFormat int16{1, 2, PacketSampleFormat::int16};
  const auto bytes = testing::int16_bytes({-32768, 0, 32767});
  const AudioBlock block = decode_packet(int16, CapturePacket{bytes.data(), 3, 0});
  // Samples are divided by 32768: the lowest value gives exactly -1.0, the highest 32767 / 32768.
  EXPECT_EQ(block.samples, (std::vector<float>{-1.0f, 0.0f, 0.999969482421875f}));

  const PacketFormat pcm24{2, 6, PacketSampleFormat::undecoded};
  const std::vector<uint8_t> raw(60, 0x7F);
  // An undecoded packet keeps its length, 10 frames × 2 channels, but gives silence.
  EXPECT_EQ(decode_packet(pcm24, CapturePacket{raw.data(), 10, 0}).samples, std::vector<float>(20, 0.0f));

  const PacketFormat narrow{2, 2, PacketSampleFormat::int16};  // block align below 2 channels × 2 bytes
  // The buffer holds 6 bytes, but one frame at this block align covers just 2 of the 4 needed.
  EXPECT_THROW(decode_packet(narrow, CapturePacket{bytes.data(), 1, 0}), std::length_error);
}

}  // namespace
}  // namespace brilvane
