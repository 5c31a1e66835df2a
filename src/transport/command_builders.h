#pragma once
// One builder per host-to-controller request, each giving a complete 64-byte report, and the
// builder of the unframed legacy frame packet of generic HID LED devices. The HID transport adds
// the report id. Plain functions without state: any thread may call them at any time.
#include <cstdint>
#include <span>
#include <vector>

#include "models/frames.h"

namespace brilvane {

// Heartbeat request (command 0x00, empty payload); the controller answers with its identity.
std::vector<uint8_t> build_identify_packet();

// Switches the controller's input to the PC data channel (command 0x07, empty payload).
std::vector<uint8_t> build_pc_channel_packet();

// Power (command 0x04): payload 0x01 on, 0x00 off.
std::vector<uint8_t> build_power_packet(bool enabled);

// Set mode (command 0x01): mode and music source keep their low 8 bits, the music mode is
// clamped to 1..16.
std::vector<uint8_t> build_mode_packet(int mode, int music_source = 0, int music_mode = 1);

// Colour segment: command 0x02 for segment_index 0 (pixels 0-18), 0x03 for any other index
// (pixels 19-37). 19 pixels as R, G, B (missing ones black, extra ones dropped), then one 0x00.
std::vector<uint8_t> build_color_segment_packet(int segment_index, std::span<const Rgb> colors);
// The same from a flat R, G, B, R, G, B... sequence; throws std::invalid_argument when its length
// is not a multiple of 3.
std::vector<uint8_t> build_color_segment_packet(int segment_index, std::span<const uint8_t> flat_rgb);

// Audio-level segment (commands as above): 19 level bytes, then 39 zero bytes. Levels outside
// 0..255 are clamped into it. Defined beside the colour segment; the output path does not send it.
std::vector<uint8_t> build_audio_segment_packet(int segment_index, std::span<const int> levels);

// Exactly `expected_len` 8-bit values: the first ones of `values` (clamped into 0..255), padded
// with zeros.
std::vector<uint8_t> _as_uint8_array(std::span<const int> values, size_t expected_len);

// Largest frame a legacy packet can describe: its length field is 16 bits.
inline constexpr size_t LEGACY_FRAME_MAX_BYTES = 0xFFFF;

// Legacy frame packet: 0x02, the frame's byte count as 16-bit little-endian, then the bytes
// unchanged. Throws std::invalid_argument for a frame longer than LEGACY_FRAME_MAX_BYTES, whose
// length the header cannot carry.
std::vector<uint8_t> build_frame_packet(std::span<const uint8_t> rgb_frame);

}  // namespace brilvane
