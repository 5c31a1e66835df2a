#include <gtest/gtest.h>

#include <algorithm>

#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(OpenRGBWire, RequestPayloadsAreExactToTheByte) {
  EXPECT_EQ(encode_openrgb_header({2, OPENRGB_RESIZEZONE, 8}),
            (Bytes{'O', 'R', 'G', 'B', 2, 0, 0, 0, 0xE8, 0x03, 0, 0, 8, 0, 0, 0}));
  EXPECT_EQ(encode_openrgb_resize_zone(1, 30), (Bytes{1, 0, 0, 0, 30, 0, 0, 0}));
  EXPECT_EQ(encode_openrgb_client_name("Quorvale"), (Bytes{'Q', 'u', 'o', 'r', 'v', 'a', 'l', 'e', 0}));
  // The size field counts its own four bytes; each colour is red, green, blue and a pad byte.
  const OpenRGBColor colors[] = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(encode_openrgb_update_leds(colors), (Bytes{14, 0, 0, 0, 2, 0, 1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(encode_openrgb_update_zone_leds(3, std::span(colors, 1)),
            (Bytes{14, 0, 0, 0, 3, 0, 0, 0, 1, 0, 1, 2, 3, 0}));
  const auto mode = encode_openrgb_update_mode(1, testing::make_test_mode("D", 1), 0);
  EXPECT_EQ(mode.size(), 4u + 4 + (2 + 2) + 9 * 4 + 2);
  EXPECT_EQ(decode_openrgb_u32(mode), mode.size());
}

TEST(OpenRGBWire, HeaderRejectsBadMagicAndOversizedPayloads) {
  auto header = encode_openrgb_header({0, 1, OPENRGB_MAX_PAYLOAD});
  EXPECT_EQ(decode_openrgb_header(header).payload_size, OPENRGB_MAX_PAYLOAD);
  header = encode_openrgb_header({0, 1, OPENRGB_MAX_PAYLOAD + 1});
  EXPECT_THROW(decode_openrgb_header(header), OpenRGBProtocolError);
  header[0] = 'X';
  EXPECT_THROW(decode_openrgb_header(header), OpenRGBProtocolError);
  EXPECT_THROW(decode_openrgb_header(Bytes(15, 0)), OpenRGBProtocolError);
}

// A version-0 block written out by hand: no vendor, no brightness fields, no segments.
TEST(OpenRGBWire, DecodesAHandWrittenVersionZeroBlock) {
  const Bytes block = {
      0, 0, 0, 0,                    // size, patched below
      2, 0, 0, 0,                    // type GPU
      3, 0, 'G', 'P', 0,             // name
      1, 0, 0,                       // description ""
      1, 0, 0,                       // version ""
      1, 0, 0,                       // serial ""
      1, 0, 0,                       // location ""
      1, 0,                          // one mode
      0, 0, 0, 0,                    // active mode 0
      2, 0, 'D', 0,                  // mode name
      7, 0, 0, 0, 32, 0, 0, 0,       // value, flags
      0, 0, 0, 0, 0, 0, 0, 0,        // speed min, max
      0, 0, 0, 0, 0, 0, 0, 0,        // colours min, max
      0, 0, 0, 0, 0, 0, 0, 0,        // speed, direction
      1, 0, 0, 0,                    // colour mode per LED
      0, 0,                          // no mode colours
      1, 0,                          // one zone
      2, 0, 'Z', 0, 1, 0, 0, 0,      // name, type
      0, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0,  // min, max, count 2
      0, 0,                          // no matrix
      2, 0,                          // two LEDs
      2, 0, 'a', 0, 0, 0, 0, 0,
      2, 0, 'b', 0, 1, 0, 0, 0,
      2, 0, 10, 20, 30, 0, 40, 50, 60, 0,  // two colours
  };
  Bytes payload = block;
  payload[0] = static_cast<uint8_t>(payload.size());
  const auto controller = decode_openrgb_controller(payload, 0, 5);
  EXPECT_EQ(controller.id, 5u);
  EXPECT_EQ(controller.name, "GP");
  ASSERT_EQ(controller.modes.size(), 1u);
  EXPECT_EQ(controller.modes[0].name, "D");
  EXPECT_EQ(controller.modes[0].value, 7);
  EXPECT_EQ(controller.modes[0].color_mode, OPENRGB_MODE_COLORS_PER_LED);
  ASSERT_EQ(controller.zones.size(), 1u);
  EXPECT_EQ(controller.zones[0].leds_count, 2u);
  EXPECT_EQ(controller.zones[0].leds_in_list, 2u);
  EXPECT_EQ(controller.leds.size(), 2u);
  EXPECT_EQ(controller.colors[1], (OpenRGBColor{40, 50, 60}));
  EXPECT_EQ(encode_openrgb_controller(controller, 0), payload) << "the encoder writes the same bytes";
}

TEST(OpenRGBWire, RoundTripsEveryVersionWithMatrixAndSegments) {
  auto zone = testing::make_test_zone("LED Matrix", 4);
  zone.matrix_height = 2;
  zone.matrix_width = 2;
  zone.matrix_map = {0, 1, 2, 3};
  zone.segments = {{"left", 0, 0, 2}, {"right", 0, 2, 2}};
  auto controller = testing::make_test_controller("Board", 0, {zone, testing::make_test_zone("Strip", 3)});
  controller.modes[1].brightness_max = 100;
  for (uint32_t version : {0u, 1u, 2u, 3u, 4u}) {
    const auto decoded = decode_openrgb_controller(encode_openrgb_controller(controller, version), version, 0);
    EXPECT_EQ(decoded.vendor, version >= 1 ? "Test Vendor" : "") << version;
    EXPECT_EQ(decoded.modes[1].brightness_max, version >= 3 ? 100u : 0u) << version;
    EXPECT_EQ(decoded.zones[0].segments.size(), version >= 4 ? 2u : 0u) << version;
    EXPECT_EQ(decoded.zones[0].matrix_map, zone.matrix_map) << version;
    EXPECT_EQ(decoded.zones[1].leds_in_list, 3u) << version;
    EXPECT_EQ(decoded.leds.size(), 7u) << version;
  }
}

TEST(OpenRGBWire, MalformedBlocksThrowWithoutHugeAllocations) {
  const auto controller = testing::make_test_controller("Board", 0, {testing::make_test_zone("Strip", 3)});
  const auto good = encode_openrgb_controller(controller, 4);

  // Cut anywhere: always a protocol error, never a read past the end.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    if (truncated.size() >= 4) truncated[0] = static_cast<uint8_t>(truncated.size());
    EXPECT_THROW(decode_openrgb_controller(truncated, 4, 0), OpenRGBProtocolError) << cut;
  }
  // A size field larger than the payload.
  Bytes oversized = good;
  oversized[0] = static_cast<uint8_t>(good.size() + 1);
  EXPECT_THROW(decode_openrgb_controller(oversized, 4, 0), OpenRGBProtocolError);

  // Absurd counts: a mode count of 65535 in a block that holds two modes.
  OpenRGBWriter out;
  out.u32(0);
  out.i32(0);
  for (int i = 0; i < 6; ++i) out.text("");
  out.u16(0xFFFF);
  out.i32(0);
  out.patch_u32(0, static_cast<uint32_t>(out.size()));
  EXPECT_THROW(decode_openrgb_controller(out.take(), 1, 0), OpenRGBProtocolError);

  // A matrix whose stated size disagrees with its height and width.
  auto zone = testing::make_test_zone("M", 1);
  zone.matrix_height = 1;
  zone.matrix_width = 1;
  zone.matrix_map = {0};
  auto matrix_controller = testing::make_test_controller("M", 0, {zone});
  auto bytes = encode_openrgb_controller(matrix_controller, 0);
  const Bytes matrix_head = {12, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // block size, height 1, width 1
  auto at = std::search(bytes.begin(), bytes.end(), matrix_head.begin(), matrix_head.end());
  ASSERT_NE(at, bytes.end());
  at[6] = 0xFF;  // width 255: 255 cells claimed, one present
  EXPECT_THROW(decode_openrgb_controller(bytes, 0, 0), OpenRGBProtocolError);
}

}  // namespace
}  // namespace brilvane
