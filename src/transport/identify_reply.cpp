/*
 * Turns the bytes a controller sent back into one JSON record. The bytes are first offered to the
 * ambient packet parser: a heartbeat report is decoded by byte position, and whatever that parser
 * does not take is read as JSON text. The heartbeat path fills in missing bytes and raises counts
 * to at least 1, while the text path throws std::invalid_argument for input it cannot read.
 */
#include "transport/identify_reply.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "models/device.h"
#include "transport/ambient_packet.h"
#include "utils/json_text.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

// The installation layout a heartbeat payload describes, with its defaults.
struct HeartbeatLayout {
  int allow_user_layout = 1;
  int horizontal_leds = 31;
  int vertical_leds = 17;
  int edge_count = 3;
  int install_position = 8;
  bool has_microphone = true;
};

// With three edges only these two install positions exist.
constexpr int THREE_EDGE_POSITION_A = 8;
constexpr int THREE_EDGE_POSITION_B = 9;

// Reads p[4] to p[8] without a check, so the payload must hold at least 9 bytes, which the caller
// tests. The tenth byte is optional, and without it the microphone default stays.
HeartbeatLayout extended_layout(std::span<const uint8_t> p) {
  HeartbeatLayout layout;
  layout.allow_user_layout = p[4] != 0 ? 1 : 0;
  layout.horizontal_leds = std::max<int>(1, p[5]);
  layout.vertical_leds = std::max<int>(1, p[6]);
  // Anything below 4 counts as three edges and anything above as four: 0 gives 3, 7 gives 4.
  layout.edge_count = p[7] >= 4 ? 4 : 3;
  layout.install_position = p[8];
  if (p.size() >= 10) layout.has_microphone = p[9] != 0;
  // A three-edge layout with position 2 becomes position 8; with four edges the byte is kept as
  // sent.
  if (layout.edge_count == 3 && layout.install_position != THREE_EDGE_POSITION_A &&
      layout.install_position != THREE_EDGE_POSITION_B) {
    layout.install_position = THREE_EDGE_POSITION_A;
  }
  return layout;
}

// The horizontal run counts once with three edges and twice with four: 31 by 17 gives 31 + 34 = 65
// or 62 + 34 = 96.
int layout_led_count(const HeartbeatLayout& layout) {
  return layout.edge_count == 4 ? 2 * layout.horizontal_leds + 2 * layout.vertical_leds
                                : layout.horizontal_leds + 2 * layout.vertical_leds;
}

bool is_ascii_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

Json parse_legacy_reply(std::span<const uint8_t> data) {
  if (data.empty()) throw std::invalid_argument("empty identify response");
  // One leading zero byte is skipped, or the NUL search below would end the text before it began.
  // A second zero is not skipped and leads to the "payload empty" error.
  if (data[0] == 0x00) data = data.subspan(1);
  // Without a NUL the search stops at the end and all the bytes are text.
  const auto nul = std::find(data.begin(), data.end(), uint8_t{0x00});
  auto text = data.first(static_cast<size_t>(nul - data.begin()));
  while (!text.empty() && is_ascii_blank(text.front())) text = text.subspan(1);
  while (!text.empty() && is_ascii_blank(text.back())) text = text.first(text.size() - 1);
  if (text.empty()) throw std::invalid_argument("identify payload empty");

  const std::string_view utf8(reinterpret_cast<const char*>(text.data()), text.size());
  if (!is_valid_utf8(utf8)) throw std::invalid_argument("identify payload is not valid UTF-8 text");
  Json reply;
  try {
    reply = parse_json_capped(utf8);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string("identify payload is not valid JSON: ") + e.what());
  }
  if (!reply.is_object()) throw std::invalid_argument("identify payload is not a JSON object");
  // A protocol the controller names itself is kept.
  if (!reply.contains("protocol")) reply["protocol"] = PROTOCOL_LEGACY;
  return reply;
}

}  // namespace

Json _ambient_identify_from_payload(std::span<const uint8_t> payload) {
  const size_t length = payload.size();
  // Bytes past the end read as 0, so a payload of just 1, 2 gives firmware 1.2.0 and product type
  // 0.
  const auto byte_or_zero = [&](size_t index) -> int { return index < length ? payload[index] : 0; };
  const int major = byte_or_zero(0);
  const int minor = byte_or_zero(1);
  const int patch = byte_or_zero(2);
  const int product_type = byte_or_zero(3);

  HeartbeatLayout layout;
  int input_pixels = static_cast<int>(AMBIENT_TOTAL_PIXELS);
  int actual_leds = 0;
  // The length decides what byte 4 means: a layout flag from 9 bytes on, the pixel count in
  // payloads of 5 to 8. Five bytes ending in 40 give 40 pixels and 40 LEDs; a sixth byte of 60
  // makes that 60 LEDs.
  if (length >= 9) {
    layout = extended_layout(payload);
    actual_leds = layout_led_count(layout);
  } else {
    if (length >= 5) input_pixels = payload[4];
    actual_leds = length >= 6 ? payload[5] : input_pixels;
  }
  input_pixels = std::max(1, input_pixels);
  actual_leds = std::max(1, actual_leds);

  // The product type comes from one byte, so it takes two hex digits and the prefix fits with its
  // NUL.
  char uuid_prefix[16];
  std::snprintf(uuid_prefix, sizeof uuid_prefix, "ambient-%02x-", product_type);
  const std::string uuid =
      uuid_prefix + std::to_string(major) + std::to_string(minor) + std::to_string(patch);
  const std::string firmware = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);

  Json metadata = Json::object();
  metadata["product_type"] = product_type;
  metadata["input_pixels"] = input_pixels;
  metadata["actual_leds"] = actual_leds;
  metadata["allow_user_layout"] = layout.allow_user_layout;
  metadata["horizontal_leds"] = layout.horizontal_leds;
  metadata["vertical_leds"] = layout.vertical_leds;
  metadata["edge_count"] = layout.edge_count;
  metadata["install_position"] = layout.install_position;
  metadata["has_microphone"] = layout.has_microphone;
  // Tells a reported microphone from the default of true.
  metadata["has_microphone_known"] = length >= 10;
  metadata["heartbeat_payload_len"] = length;

  Json record = Json::object();
  record["device_name"] = product_type == AMBIENT_PRODUCT_STRIP ? "USB Ambient Strip" : "USB Ambient Light Bar";
  record["uuid"] = uuid;
  record["firmware_version"] = firmware;
  record["protocol"] = PROTOCOL_AMBIENT_HID_V1;
  // Copied before metadata is moved into the record below. The record keeps insertion order, so
  // the order of this list is the order of its keys.
  for (const char* key : {"product_type", "input_pixels", "actual_leds", "allow_user_layout", "horizontal_leds",
                          "vertical_leds", "edge_count", "install_position", "has_microphone"}) {
    record[key] = metadata[key];
  }
  record["zones"] = Json::array({Json{{"name", "ambient_strip"}, {"led_count", input_pixels}, {"layout_type", "ring"}}});
  record["metadata"] = std::move(metadata);
  return record;
}

Json parse_identify_response(std::span<const uint8_t> data) {
  if (const auto report = _parse_ambient_packet(data)) {
    // A packet that parsed but carries another command is refused here and not retried as text.
    if (report->command != AMBIENT_CMD_HEARTBEAT) {
      char text[48];
      std::snprintf(text, sizeof text, "unexpected identify response cmd: 0x%02X", report->command);
      throw std::invalid_argument(text);
    }
    return _ambient_identify_from_payload(report->payload);
  }
  return parse_legacy_reply(data);
}

}  // namespace brilvane
