/*
 * Converts OpenRGB controllers, modes, zones and colour lists to little-endian bytes and back.
 * Encoders append fields to an OpenRGBWriter and hand over its buffer with take(), while decoders
 * pull fields from an OpenRGBReader whose position only moves forward, so the order of the calls
 * is the wire layout. The encoder and decoder of a record must therefore change together,
 * including their version tests. Blocks that start with a size get a zero there first, which is
 * patched once the rest has been written.
 */
#include "transport/openrgb_wire.h"

#include <algorithm>
#include <limits>

namespace brilvane {
namespace {

constexpr uint8_t MAGIC[4] = {'O', 'R', 'G', 'B'};
constexpr size_t COLOR_SIZE = 4;

// A plain cast would wrap, writing 65536 items as a count of 0 and leaving the peer to read those
// items as later fields. The error is std::invalid_argument because the caller's data is at fault,
// not the peer's.
uint16_t checked_u16_count(size_t count, const char* what) {
  if (count > std::numeric_limits<uint16_t>::max()) {
    throw std::invalid_argument(std::string("too many ") + what + " for one packet");
  }
  return static_cast<uint16_t>(count);
}

OpenRGBZone decode_zone(OpenRGBReader& in, uint32_t version) {
  OpenRGBZone zone;
  zone.name = in.text();
  zone.type = in.i32();
  zone.leds_min = in.u32();
  zone.leds_max = in.u32();
  zone.leds_count = in.u32();
  // This is a byte length, not a cell count: 8 bytes for height and width, then 4 per cell. A 2 x
  // 3 matrix gives 8 + 6 * 4 = 32, so block_bytes is 24 and cells is 6. Zero means that no matrix
  // follows, not even its dimensions.
  const uint16_t matrix_size = in.u16();
  if (matrix_size > 0) {
    in.require_items(matrix_size, 1, "matrix");
    if (matrix_size < 8) throw OpenRGBProtocolError("matrix block too short");
    zone.matrix_height = in.u32();
    zone.matrix_width = in.u32();
    // Two 32-bit factors cannot overflow 64 bits; their product is compared with the cells the
    // block holds, never multiplied further (a 2^31 x 2^31 matrix would wrap to 0 bytes).
    const uint64_t cells = uint64_t{zone.matrix_height} * zone.matrix_width;
    const uint64_t block_bytes = uint64_t{matrix_size} - 8;
    if (block_bytes % 4 != 0 || cells != block_bytes / 4) {
      throw OpenRGBProtocolError("matrix size does not match its block");
    }
    zone.matrix_map.reserve(static_cast<size_t>(cells));
    for (uint64_t i = 0; i < cells; ++i) zone.matrix_map.push_back(in.u32());
  }
  if (version >= 4) {
    const uint16_t segment_count = in.u16();
    // The smallest segment takes 14 bytes: an empty name's u16 length, then three 32-bit fields.
    in.require_items(segment_count, 2 + 4 + 4 + 4, "segments");
    for (uint16_t i = 0; i < segment_count; ++i) {
      OpenRGBSegment segment;
      segment.name = in.text();
      segment.type = in.i32();
      segment.start_index = in.u32();
      segment.leds_count = in.u32();
      zone.segments.push_back(std::move(segment));
    }
  }
  return zone;
}

void encode_zone(OpenRGBWriter& out, const OpenRGBZone& zone, uint32_t version) {
  out.text(zone.name);
  out.i32(zone.type);
  out.u32(zone.leds_min);
  out.u32(zone.leds_max);
  out.u32(zone.leds_count);
  // Height and width are dropped along with an empty map, so they do not survive a round trip.
  if (zone.matrix_map.empty()) {
    out.u16(0);
  } else {
    // The 16-bit limit applies to the block's bytes, so at most 16381 cells fit. Height times
    // width must equal the map's size, or decode_zone rejects the block.
    out.u16(checked_u16_count(8 + zone.matrix_map.size() * 4, "matrix cells"));
    out.u32(zone.matrix_height);
    out.u32(zone.matrix_width);
    for (uint32_t cell : zone.matrix_map) out.u32(cell);
  }
  if (version >= 4) {
    out.u16(checked_u16_count(zone.segments.size(), "segments"));
    for (const auto& segment : zone.segments) {
      out.text(segment.name);
      out.i32(segment.type);
      out.u32(segment.start_index);
      out.u32(segment.leds_count);
    }
  }
}

// Each zone owns the next leds_count entries of the controller's LED list, as far as it reaches.
void assign_led_slices(OpenRGBController& controller) {
  // Kept in 64 bits so that adding up 32-bit counts cannot wrap. With 10 LEDs and zones declaring
  // 6, 8 and 2, the slices are 6, 4 and 0: start still advances by the declared count, and the
  // comparison with the list size keeps the subtraction from going below zero.
  uint64_t start = 0;
  for (auto& zone : controller.zones) {
    const uint64_t available = start < controller.leds.size() ? controller.leds.size() - start : 0;
    zone.leds_in_list = static_cast<size_t>(std::min<uint64_t>(zone.leds_count, available));
    start += zone.leds_count;
  }
}

}  // namespace

std::vector<uint8_t> encode_openrgb_header(const OpenRGBHeader& header) {
  OpenRGBWriter out;
  for (uint8_t byte : MAGIC) out.byte(byte);
  out.u32(header.device_index);
  out.u32(header.packet_id);
  out.u32(header.payload_size);
  return out.take();
}

OpenRGBHeader decode_openrgb_header(std::span<const uint8_t> bytes) {
  // Must come first, since the magic comparison and the subspan below both rely on the bytes being
  // there.
  if (bytes.size() < OPENRGB_HEADER_SIZE) throw OpenRGBProtocolError("short packet header");
  if (!std::equal(MAGIC, MAGIC + 4, bytes.begin())) throw OpenRGBProtocolError("bad packet magic");
  OpenRGBReader in(bytes.subspan(4, 12));
  OpenRGBHeader header;
  header.device_index = in.u32();
  header.packet_id = in.u32();
  header.payload_size = in.u32();
  if (header.payload_size > OPENRGB_MAX_PAYLOAD) throw OpenRGBProtocolError("packet larger than 16 MiB");
  return header;
}

std::vector<uint8_t> encode_openrgb_packet(uint32_t device_index, uint32_t packet_id,
                                           std::span<const uint8_t> payload) {
  auto bytes = encode_openrgb_header({device_index, packet_id, static_cast<uint32_t>(payload.size())});
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

void OpenRGBWriter::byte(uint8_t value) { bytes_.push_back(value); }

void OpenRGBWriter::u16(uint16_t value) {
  bytes_.push_back(static_cast<uint8_t>(value));
  bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void OpenRGBWriter::u32(uint32_t value) {
  // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
}

void OpenRGBWriter::text(std::string_view value) {
  // The closing NUL is counted, so an empty text takes three bytes and the longest value is 65534
  // bytes. A NUL inside the value is written as it is, but OpenRGBReader::text() stops at it.
  u16(checked_u16_count(value.size() + 1, "text bytes"));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  bytes_.push_back(0);
}

void OpenRGBWriter::color(const OpenRGBColor& color) {
  // The fourth byte pads each colour to COLOR_SIZE; the reader consumes it and drops it.
  bytes_.insert(bytes_.end(), {color.red, color.green, color.blue, 0});
}

void OpenRGBWriter::colors(std::span<const OpenRGBColor> colors) {
  u16(checked_u16_count(colors.size(), "colours"));
  for (const auto& c : colors) color(c);
}

void OpenRGBWriter::patch_u32(size_t offset, uint32_t value) {
  // at() throws if the field has not been written yet; patching never grows the buffer.
  for (int i = 0; i < 4; ++i) bytes_.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

std::span<const uint8_t> OpenRGBReader::take(size_t count) {
  // Comparing with remaining() avoids computing position_ + count, which could wrap. All reads
  // pass through here, so position_ never passes the end, and a failed read leaves it where it
  // was.
  if (count > remaining()) throw OpenRGBProtocolError("truncated OpenRGB data");
  auto part = bytes_.subspan(position_, count);
  position_ += count;
  return part;
}

uint16_t OpenRGBReader::u16() {
  const auto b = take(2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t OpenRGBReader::u32() {
  const auto b = take(4);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

std::string OpenRGBReader::text() {
  // The whole stated length is consumed even when a NUL comes early, so the next field still
  // starts in the right place. A zero length or a missing NUL is accepted.
  const auto b = take(u16());
  const auto end = std::find(b.begin(), b.end(), uint8_t{0});
  return std::string(b.begin(), end);
}

OpenRGBColor OpenRGBReader::color() {
  const auto b = take(COLOR_SIZE);
  return {b[0], b[1], b[2]};
}

std::vector<OpenRGBColor> OpenRGBReader::colors() {
  const uint16_t count = u16();
  // Checked before reserve, so a false count cannot cause an allocation larger than the data
  // justifies.
  require_items(count, COLOR_SIZE, "colours");
  std::vector<OpenRGBColor> result;
  result.reserve(count);
  for (uint16_t i = 0; i < count; ++i) result.push_back(color());
  return result;
}

void OpenRGBReader::require_items(uint64_t count, uint64_t item_size, const char* what) const {
  // Calls in this file pass 16-bit counts and item sizes of at most 40, so the product cannot
  // overflow. Passing only shows that the smallest items would fit; longer ones are still checked
  // by take() as they are read.
  if (count * item_size > remaining()) {
    throw OpenRGBProtocolError(std::string("count of ") + what + " exceeds the data");
  }
}

void encode_openrgb_mode(OpenRGBWriter& out, const OpenRGBMode& mode, uint32_t version) {
  out.text(mode.name);
  out.i32(mode.value);
  out.u32(mode.flags);
  out.u32(mode.speed_min);
  out.u32(mode.speed_max);
  // Brightness sits in two places, its range here and its current value after speed. Both tests
  // must agree with decode_openrgb_mode, or every later field shifts.
  if (version >= 3) {
    out.u32(mode.brightness_min);
    out.u32(mode.brightness_max);
  }
  out.u32(mode.colors_min);
  out.u32(mode.colors_max);
  out.u32(mode.speed);
  if (version >= 3) out.u32(mode.brightness);
  out.u32(mode.direction);
  out.u32(mode.color_mode);
  out.colors(mode.colors);
}

OpenRGBMode decode_openrgb_mode(OpenRGBReader& in, uint32_t version) {
  OpenRGBMode mode;
  mode.name = in.text();
  mode.value = in.i32();
  mode.flags = in.u32();
  mode.speed_min = in.u32();
  mode.speed_max = in.u32();
  if (version >= 3) {
    mode.brightness_min = in.u32();
    mode.brightness_max = in.u32();
  }
  mode.colors_min = in.u32();
  mode.colors_max = in.u32();
  mode.speed = in.u32();
  if (version >= 3) mode.brightness = in.u32();
  mode.direction = in.u32();
  mode.color_mode = in.u32();
  mode.colors = in.colors();
  return mode;
}

namespace {

OpenRGBController decode_controller_block(std::span<const uint8_t> payload, uint32_t version,
                                          uint32_t controller_id) {
  OpenRGBReader sized(payload);
  const uint32_t data_size = sized.u32();
  // The size counts its own four bytes, so the lower bound keeps data_size - 4 from wrapping. The
  // second reader sees only the block: a 100-byte payload stating 60 leaves 56 bytes to parse, and
  // the last 40 are ignored.
  if (data_size < 4 || data_size > payload.size()) throw OpenRGBProtocolError("controller block size is wrong");
  OpenRGBReader in(payload.subspan(4, data_size - 4));

  OpenRGBController controller;
  controller.id = controller_id;
  controller.type = in.i32();
  controller.name = in.text();
  if (version >= 1) controller.vendor = in.text();
  controller.description = in.text();
  controller.version = in.text();
  controller.serial = in.text();
  controller.location = in.text();

  const uint16_t mode_count = in.u16();
  controller.active_mode = in.i32();
  // Nine 32-bit fields is the layout below version 3, making 40 bytes; later versions add three
  // more, so the bound holds for them too. It is tested after active_mode, which lies between the
  // count and the modes.
  in.require_items(mode_count, 2 + 4 * 9 + 2, "modes");  // smallest mode: empty name, no colours
  for (uint16_t i = 0; i < mode_count; ++i) controller.modes.push_back(decode_openrgb_mode(in, version));

  const uint16_t zone_count = in.u16();
  // 20 bytes: name length, four 32-bit fields and the matrix size. The segment count of version 4
  // is left out, which keeps this a minimum for older versions.
  in.require_items(zone_count, 2 + 4 * 4 + 2, "zones");
  for (uint16_t i = 0; i < zone_count; ++i) controller.zones.push_back(decode_zone(in, version));

  const uint16_t led_count = in.u16();
  in.require_items(led_count, 2 + 4, "LEDs");
  for (uint16_t i = 0; i < led_count; ++i) {
    OpenRGBLed led;
    led.name = in.text();
    led.value = in.u32();
    controller.leds.push_back(std::move(led));
  }
  controller.colors = in.colors();
  // Needs both lists complete, as zones arrive before the LEDs they are measured against.
  assign_led_slices(controller);
  return controller;
}

}  // namespace

OpenRGBController decode_openrgb_controller(std::span<const uint8_t> payload, uint32_t version,
                                            uint32_t controller_id) {
  try {
    return decode_controller_block(payload, version, controller_id);
  } catch (const OpenRGBProtocolError&) {
    // This handler must precede the general one, which would also catch this type and wrap its
    // message a second time.
    throw;
  } catch (const std::exception& error) {
    // Whatever else the bytes provoke (a length or allocation error) is the peer's fault as well:
    // one error type, so the client is marked broken.
    throw OpenRGBProtocolError(std::string("undecodable controller data: ") + error.what());
  }
}

// The id and each zone's leds_in_list are not sent; the decoder takes the id as an argument and
// works out the slices itself.
std::vector<uint8_t> encode_openrgb_controller(const OpenRGBController& controller, uint32_t version) {
  OpenRGBWriter out;
  out.u32(0);  // size, patched below
  out.i32(controller.type);
  out.text(controller.name);
  if (version >= 1) out.text(controller.vendor);
  out.text(controller.description);
  out.text(controller.version);
  out.text(controller.serial);
  out.text(controller.location);
  out.u16(checked_u16_count(controller.modes.size(), "modes"));
  out.i32(controller.active_mode);
  for (const auto& mode : controller.modes) encode_openrgb_mode(out, mode, version);
  out.u16(checked_u16_count(controller.zones.size(), "zones"));
  for (const auto& zone : controller.zones) encode_zone(out, zone, version);
  out.u16(checked_u16_count(controller.leds.size(), "LEDs"));
  for (const auto& led : controller.leds) {
    out.text(led.name);
    out.u32(led.value);
  }
  out.colors(controller.colors);
  // The size includes the field being patched, as decode_controller_block expects.
  out.patch_u32(0, static_cast<uint32_t>(out.size()));
  return out.take();
}

std::vector<uint8_t> encode_openrgb_u32(uint32_t value) {
  OpenRGBWriter out;
  out.u32(value);
  return out.take();
}

std::vector<uint8_t> encode_openrgb_client_name(std::string_view name) {
  // Unlike text(), this has no length prefix; the packet header's payload size marks the end.
  std::vector<uint8_t> bytes(name.begin(), name.end());
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> encode_openrgb_resize_zone(int32_t zone_index, int32_t new_size) {
  OpenRGBWriter out;
  out.i32(zone_index);
  out.i32(new_size);
  return out.take();
}

std::vector<uint8_t> encode_openrgb_update_leds(std::span<const OpenRGBColor> colors) {
  OpenRGBWriter out;
  out.u32(0);
  out.colors(colors);
  // Three colours give 4 + 2 + 3 * 4 = 18, the size field included.
  out.patch_u32(0, static_cast<uint32_t>(out.size()));
  return out.take();
}

std::vector<uint8_t> encode_openrgb_update_zone_leds(uint32_t zone_index, std::span<const OpenRGBColor> colors) {
  OpenRGBWriter out;
  out.u32(0);
  out.u32(zone_index);
  out.colors(colors);
  out.patch_u32(0, static_cast<uint32_t>(out.size()));
  return out.take();
}

std::vector<uint8_t> encode_openrgb_update_mode(int32_t mode_index, const OpenRGBMode& mode, uint32_t version) {
  OpenRGBWriter out;
  out.u32(0);
  out.i32(mode_index);
  // The bytes carry no version mark, so version must match the one the receiver decodes with.
  encode_openrgb_mode(out, mode, version);
  out.patch_u32(0, static_cast<uint32_t>(out.size()));
  return out.take();
}

uint32_t decode_openrgb_u32(std::span<const uint8_t> payload) {
  // Fewer than four bytes throws; extra bytes are ignored.
  OpenRGBReader in(payload);
  return in.u32();
}

}  // namespace brilvane
