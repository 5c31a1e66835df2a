/*
 * Feeds hand-built EDID bytes to the parsers for image size, monitor name and product code, and
 * expects an empty result when the data is too short or invalid.
 */
#include "platform/edid.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

std::vector<uint8_t> block(size_t length, int w_cm, int h_cm) {
  std::vector<uint8_t> edid(length, 0);
  if (length > 21) edid[21] = static_cast<uint8_t>(w_cm);
  if (length > 22) edid[22] = static_cast<uint8_t>(h_cm);
  return edid;
}

TEST(Edid, ImageSizeAndDiagonal) {
  struct Case {
    std::vector<uint8_t> edid;
    EdidSize size;
  };
  // 60 x 34 cm is 600 x 340 mm, a diagonal of 689.6 mm or 27.15 inches, told as 27.2. The 22-byte
  // block ends before the height at byte 22, so it gives no size.
  const Case cases[] = {
      {block(128, 60, 34), {600, 340, 27.2}}, {block(128, 53, 30), {530, 300, 24.0}},
      {block(128, 1, 1), {10, 10, 0.6}},      {block(22, 60, 34), {}},
      {block(128, 0, 34), {}},                {block(128, 60, 0), {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(edid_size(c.edid), c.size);
}

TEST(Edid, MonitorNameAndProductCode) {
  std::vector<uint8_t> edid(128, 0);
  edid[8] = 0x0A;  // "BRV"
  edid[9] = 0x56;
  // The product code is little-endian: EF then 12 reads as 12EF.
  edid[10] = 0xEF;
  edid[11] = 0x12;
  EXPECT_EQ(edid_monitor_name(edid), "");
  const std::string text = "Desk 24   \n";
  // The descriptor starts at byte 72, with its tag at +3 and text at +5; the padding and newline
  // must be trimmed.
  edid[72 + 3] = 0xFC;  // second descriptor
  std::copy(text.begin(), text.end(), edid.begin() + 72 + 5);
  EXPECT_EQ(edid_monitor_name(edid), "Desk 24");
  EXPECT_EQ(edid_product_code(edid), "BRV12EF");

  edid[8] = 0;
  edid[9] = 0;
  EXPECT_EQ(edid_product_code(edid), "") << "letter 0 is invalid";
  EXPECT_EQ(edid_product_code(std::vector<uint8_t>(11, 0x41)), "");
  EXPECT_EQ(edid_monitor_name(std::vector<uint8_t>(60, 0)), "");
}

TEST(Edid, RoundsToTheNearestTenthOfTheExactValue) {
  EXPECT_EQ(round_to_tenth(23.84), 23.8);
  EXPECT_EQ(round_to_tenth(0.25), 0.2);  // exact tie goes to even
  EXPECT_EQ(round_to_tenth(0.35), 0.3);  // 0.35 is slightly below its decimal form
  EXPECT_EQ(round_to_tenth(27.15), 27.1);
}

}  // namespace
}  // namespace brilvane
