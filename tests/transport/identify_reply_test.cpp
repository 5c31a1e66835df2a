/*
 * Checks how an identify reply becomes a JSON record or an error text. Replies are built in
 * memory, as a controller packet around a heartbeat payload or as plain text bytes, and go through
 * parse_identify_response; one test calls the payload decoder directly. The cases fix the defaults
 * for absent bytes, the limits put on present ones, and which check refuses a bad reply.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transport/protocol.h"

namespace brilvane {
namespace {

using Json = nlohmann::ordered_json;

std::vector<uint8_t> heartbeat_reply(const std::vector<uint8_t>& payload) {
  return _build_ambient_packet(AMBIENT_CMD_HEARTBEAT, payload);
}

std::vector<uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Catches std::invalid_argument alone, so a JSON library exception that got through the parser
// would escape and fail the test. A reply that parses gives "no error", which matches none of the
// expected messages.
std::string error_of(const std::vector<uint8_t>& reply) {
  try {
    parse_identify_response(reply);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no error";
}

TEST(IdentifyReply, EmptyHeartbeatGivesCompleteDefaultRecord) {
  const Json record = parse_identify_response(heartbeat_reply({}));
  const Json expected = Json::parse(R"({
    "device_name": "USB Ambient Strip", "uuid": "ambient-00-000", "firmware_version": "0.0.0",
    "protocol": "ambient_hid_v1", "product_type": 0, "input_pixels": 38, "actual_leds": 38,
    "allow_user_layout": 1, "horizontal_leds": 31, "vertical_leds": 17, "edge_count": 3,
    "install_position": 8, "has_microphone": true,
    "zones": [{"name": "ambient_strip", "led_count": 38, "layout_type": "ring"}],
    "metadata": {"product_type": 0, "input_pixels": 38, "actual_leds": 38, "allow_user_layout": 1,
                 "horizontal_leds": 31, "vertical_leds": 17, "edge_count": 3, "install_position": 8,
                 "has_microphone": true, "has_microphone_known": false, "heartbeat_payload_len": 0}})");
  // Key order is part of the record.
  EXPECT_EQ(record.dump(), expected.dump());
}

// Rows fill these fields by position, and the seven neighbouring ints would swap without a compile
// error. microphone_known is false where the payload has no microphone byte and true is assumed.
struct HeartbeatCase {
  const char* name;
  std::vector<uint8_t> payload;
  const char* device_name;
  const char* uuid;
  int input_pixels, actual_leds, allow_user_layout, horizontal, vertical, edges, position;
  bool microphone, microphone_known;
};

TEST(IdentifyReply, HeartbeatForms) {
  // Bytes 0 to 2 are the version, byte 3 the product type. In the short rows byte 4 is the input
  // pixel count, raised from 0 to 1; in the rows of nine or ten bytes it is the layout flag,
  // followed by width, height, edges and position. There the LED count is derived: 20 by 10 gives
  // 2*20 + 2*10 = 60 with four edges and 20 + 2*10 = 40 with three. An edge count of 2 becomes 3,
  // and 200 becomes 4.
  const std::vector<HeartbeatCase> cases = {
      {"short, light bar", {2, 1, 0, 1, 38, 60}, "USB Ambient Light Bar", "ambient-01-210", 38, 60, 1, 31, 17, 3, 8,
       true, false},
      {"short, no pixels", {1, 0, 0, 0, 0}, "USB Ambient Strip", "ambient-00-100", 1, 1, 1, 31, 17, 3, 8, true, false},
      {"extended, 4 edges", {1, 0, 0, 0, 0, 20, 10, 4, 3}, "USB Ambient Strip", "ambient-00-100", 38, 60, 0, 20, 10, 4,
       3, true, false},
      {"extended, 3 edges mends position", {1, 0, 0, 0, 0, 20, 10, 2, 3}, "USB Ambient Strip", "ambient-00-100", 38,
       40, 0, 20, 10, 3, 8, true, false},
      {"extended, position 9 stands", {1, 0, 0, 0, 7, 0, 0, 3, 9}, "USB Ambient Strip", "ambient-00-100", 38, 3, 1, 1,
       1, 3, 9, true, false},
      {"extended, no microphone", {1, 0, 0, 0, 1, 31, 17, 200, 5, 0}, "USB Ambient Strip", "ambient-00-100", 38, 96,
       1, 31, 17, 4, 5, false, true},
      {"product type 5", {0, 0, 1, 5}, "USB Ambient Light Bar", "ambient-05-001", 38, 38, 1, 31, 17, 3, 8, true, false},
  };
  for (const HeartbeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Json r = parse_identify_response(heartbeat_reply(c.payload));
    EXPECT_EQ(r["device_name"], c.device_name);
    EXPECT_EQ(r["uuid"], c.uuid);
    EXPECT_EQ(r["input_pixels"], c.input_pixels);
    EXPECT_EQ(r["actual_leds"], c.actual_leds);
    EXPECT_EQ(r["allow_user_layout"], c.allow_user_layout);
    EXPECT_EQ(r["horizontal_leds"], c.horizontal);
    EXPECT_EQ(r["vertical_leds"], c.vertical);
    EXPECT_EQ(r["edge_count"], c.edges);
    EXPECT_EQ(r["install_position"], c.position);
    EXPECT_EQ(r["has_microphone"], c.microphone);
    EXPECT_EQ(r["zones"][0]["led_count"], c.input_pixels);
    const Json& m = r["metadata"];
    EXPECT_EQ(m["actual_leds"], c.actual_leds);
    EXPECT_EQ(m["input_pixels"], c.input_pixels);
    EXPECT_EQ(m["has_microphone_known"], c.microphone_known);
    EXPECT_EQ(m["heartbeat_payload_len"], c.payload.size());
  }
}

TEST(IdentifyReply, UuidJoinsVersionDigits) {
  // The numbers are joined without separator or padding, so 1, 23, 4 and 12, 3, 4 both read 1234;
  // firmware_version keeps the dots.
  const Json a = _ambient_identify_from_payload(std::vector<uint8_t>{1, 23, 4, 0});
  const Json b = _ambient_identify_from_payload(std::vector<uint8_t>{12, 3, 4, 0});
  EXPECT_EQ(a["uuid"], "ambient-00-1234");
  EXPECT_EQ(b["uuid"], "ambient-00-1234");
  EXPECT_EQ(a["firmware_version"], "1.23.4");
}

TEST(IdentifyReply, ReportIdInFrontIsDropped) {
  auto reply = heartbeat_reply({3, 0, 1, 0});
  reply.insert(reply.begin(), 0x00);
  EXPECT_EQ(parse_identify_response(reply)["firmware_version"], "3.0.1");
}

TEST(IdentifyReply, LegacyJsonForm) {
  // The NUL is made as a one-character string because a literal beginning with it would end there.
  // The parser has to drop it as well as the zeros that pad the text to 64 bytes.
  auto reply = text_bytes(std::string(1, '\0') + R"(  {"device_name": "Desk", "zones": []} )");
  reply.resize(64, 0x00);
  const Json legacy = parse_identify_response(reply);
  EXPECT_EQ(legacy.dump(), R"({"device_name":"Desk","zones":[],"protocol":"legacy"})");

  // A protocol the reply names itself is kept, even an empty one; "legacy" fills in for an absent
  // key.
  auto own = text_bytes(R"({"protocol": ""})");
  own.push_back(0x00);
  EXPECT_EQ(parse_identify_response(own)["protocol"], "");
}

TEST(IdentifyReply, UnusableRepliesRaise) {
  EXPECT_EQ(error_of({}), "empty identify response");
  // The text ends at the first NUL, so the brace behind it is not read and nothing but blanks
  // remains.
  auto blanks = text_bytes("   \t");
  blanks.push_back(0x00);
  blanks.push_back('{');
  EXPECT_EQ(error_of(blanks), "identify payload empty");
  EXPECT_EQ(error_of({0x00}), "identify payload empty");

  const uint8_t button[2] = {1, 1};
  EXPECT_EQ(error_of(_build_ambient_packet(AMBIENT_CMD_BUTTON_REPORT, button)), "unexpected identify response cmd: 0x06");
  EXPECT_EQ(error_of(_build_ambient_packet(0x8F)), "unexpected identify response cmd: 0x8F");

  EXPECT_NE(error_of(text_bytes("[1, 2]")).find("not a JSON object"), std::string::npos);
  EXPECT_NE(error_of(text_bytes("{\"a\": ")).find("not valid JSON"), std::string::npos);
  // A damaged controller reply is read as text and fails on its 0xAA header byte.
  auto damaged = heartbeat_reply({1, 2, 3});
  // 0xAA is 10101010 in binary, a UTF-8 continuation byte, which cannot begin a character.
  damaged.back() ^= 0x01;
  EXPECT_NE(error_of(damaged).find("not valid UTF-8"), std::string::npos);
}

// Whatever the JSON reader refuses reaches the caller as the parser's own error.
TEST(IdentifyReply, EveryJsonFailureIsTheParsersError) {
  // 1e400 is beyond the range of a double; the JSON library reports that as a range error, not a
  // syntax error.
  EXPECT_NE(error_of(text_bytes(R"({"led_count": 1e400})")).find("not valid JSON"), std::string::npos);
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  EXPECT_NE(error_of(text_bytes("{\"a\": " + deep + "}")).find("nested deeper"), std::string::npos);
  // With the object around them these arrays are 31 levels deep and pass; the 65 above make 66.
  const std::string nested = std::string(30, '[') + std::string(30, ']');
  EXPECT_EQ(parse_identify_response(text_bytes("{\"a\": " + nested + "}"))["protocol"], "legacy");
}

TEST(IdentifyReply, Utf8CheckIsStrict) {
  // These rows open with a brace like JSON, yet the UTF-8 message must come. 0xC0 0xAF, for
  // instance, would spell a slash in two bytes.
  const std::vector<std::vector<uint8_t>> invalid = {
      {'{', 0xC0, 0xAF, '}'},              // overlong
      {'{', 0xED, 0xA0, 0x80, '}'},        // surrogate
      {'{', 0xF4, 0x90, 0x80, 0x80, '}'},  // beyond U+10FFFF
      {'{', 0xE2, 0x82},                   // truncated
  };
  for (const auto& reply : invalid) EXPECT_NE(error_of(reply).find("not valid UTF-8"), std::string::npos);
  EXPECT_EQ(parse_identify_response(text_bytes(R"({"device_name": "Lámpara ✓"})"))["device_name"], "Lámpara ✓");
}

}  // namespace
}  // namespace brilvane
