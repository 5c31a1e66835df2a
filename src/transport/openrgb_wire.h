#pragma once
// The OpenRGB SDK wire format: a 16-byte little-endian header ("ORGB", device index, packet id,
// payload size) followed by the payload. Encoders build exact payloads; decoders treat every byte
// as outside input — each count and length is checked against what is left before anything is
// read or allocated, and a short or inconsistent payload throws OpenRGBProtocolError.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "transport/openrgb_records.h"

namespace brilvane {

// Packet ids used by this client (and answered by the test server).
inline constexpr uint32_t OPENRGB_REQUEST_CONTROLLER_COUNT = 0;
inline constexpr uint32_t OPENRGB_REQUEST_CONTROLLER_DATA = 1;
inline constexpr uint32_t OPENRGB_REQUEST_PROTOCOL_VERSION = 40;
inline constexpr uint32_t OPENRGB_SET_CLIENT_NAME = 50;
inline constexpr uint32_t OPENRGB_DEVICE_LIST_UPDATED = 100;
inline constexpr uint32_t OPENRGB_REQUEST_PROFILE_LIST = 150;
inline constexpr uint32_t OPENRGB_RESIZEZONE = 1000;
inline constexpr uint32_t OPENRGB_UPDATELEDS = 1050;
inline constexpr uint32_t OPENRGB_UPDATEZONELEDS = 1051;
inline constexpr uint32_t OPENRGB_SETCUSTOMMODE = 1100;
inline constexpr uint32_t OPENRGB_UPDATEMODE = 1101;

// The highest protocol version this client speaks.
inline constexpr uint32_t OPENRGB_CLIENT_PROTOCOL_VERSION = 4;
inline constexpr size_t OPENRGB_HEADER_SIZE = 16;
// Largest payload accepted from a server; anything bigger is treated as a broken stream.
inline constexpr uint32_t OPENRGB_MAX_PAYLOAD = 16u * 1024u * 1024u;

// Malformed or inconsistent data from the peer.
class OpenRGBProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OpenRGBHeader {
  uint32_t device_index = 0;
  uint32_t packet_id = 0;
  uint32_t payload_size = 0;
};

std::vector<uint8_t> encode_openrgb_header(const OpenRGBHeader& header);
// Throws OpenRGBProtocolError for a wrong magic or a payload above OPENRGB_MAX_PAYLOAD.
OpenRGBHeader decode_openrgb_header(std::span<const uint8_t> bytes);
// A whole packet: header plus payload.
std::vector<uint8_t> encode_openrgb_packet(uint32_t device_index, uint32_t packet_id,
                                           std::span<const uint8_t> payload);

// Little-endian writer of payload fields.
class OpenRGBWriter {
 public:
  void byte(uint8_t value);
  void u16(uint16_t value);
  void u32(uint32_t value);
  void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
  // A length-prefixed text: u16 length counting the closing NUL, the bytes, the NUL.
  void text(std::string_view value);
  void color(const OpenRGBColor& color);
  void colors(std::span<const OpenRGBColor> colors);  // u16 count, then the colours
  // Overwrite a u32 already written at `offset` (for size fields known only at the end).
  void patch_u32(size_t offset, uint32_t value);
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Bounds-checked little-endian reader over a borrowed payload.
class OpenRGBReader {
 public:
  explicit OpenRGBReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  std::string text();  // reads up to the first NUL inside the stated length
  OpenRGBColor color();
  std::vector<OpenRGBColor> colors();  // u16 count, then the colours
  size_t remaining() const { return bytes_.size() - position_; }
  // Throws unless `count` items of at least `item_size` bytes each can still follow.
  void require_items(uint64_t count, uint64_t item_size, const char* what) const;

 private:
  std::span<const uint8_t> take(size_t count);
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// One lighting mode in the layout of `version` (brightness fields from version 3).
void encode_openrgb_mode(OpenRGBWriter& out, const OpenRGBMode& mode, uint32_t version);
OpenRGBMode decode_openrgb_mode(OpenRGBReader& in, uint32_t version);

// The controller data block answering REQUEST_CONTROLLER_DATA, in the layout of `version`.
// Its leading size field counts itself and must not exceed the payload. Every decoding failure,
// whatever its cause, is thrown as OpenRGBProtocolError.
OpenRGBController decode_openrgb_controller(std::span<const uint8_t> payload, uint32_t version,
                                            uint32_t controller_id);
std::vector<uint8_t> encode_openrgb_controller(const OpenRGBController& controller, uint32_t version);

// Request payloads, exact to the byte.
std::vector<uint8_t> encode_openrgb_u32(uint32_t value);
std::vector<uint8_t> encode_openrgb_client_name(std::string_view name);  // the name and a NUL
std::vector<uint8_t> encode_openrgb_resize_zone(int32_t zone_index, int32_t new_size);  // 8 bytes
std::vector<uint8_t> encode_openrgb_update_leds(std::span<const OpenRGBColor> colors);
std::vector<uint8_t> encode_openrgb_update_zone_leds(uint32_t zone_index, std::span<const OpenRGBColor> colors);
std::vector<uint8_t> encode_openrgb_update_mode(int32_t mode_index, const OpenRGBMode& mode, uint32_t version);

// Reads a u32 reply (controller count, protocol version).
uint32_t decode_openrgb_u32(std::span<const uint8_t> payload);

}  // namespace brilvane
