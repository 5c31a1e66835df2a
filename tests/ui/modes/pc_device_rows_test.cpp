// What the device lists show for a device, as pure functions.
#include "ui/modes/pc_device_rows.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

// Fills in just the two fields the check is tested on; the others keep their defaults.
Device device(std::string uuid, std::string firmware) {
  Device d;
  d.uuid = std::move(uuid);
  d.firmware_version = std::move(firmware);
  return d;
}

TEST(PcDeviceRows, OpenRGBDevicesByUuidOrFirmware) {
  // Either mark is enough. The uuid's is case-sensitive ("OPENRGB-1" fails), while the firmware
  // text matches in any case but must match whole, so "openrgb " with its trailing space fails.
  EXPECT_TRUE(is_openrgb_device(device("openrgb-3", "openrgb")));
  EXPECT_TRUE(is_openrgb_device(device("openrgb-3", "1.0")));
  EXPECT_TRUE(is_openrgb_device(device("board-7", "OpenRGB")));
  EXPECT_FALSE(is_openrgb_device(device("hid-1a86", "2.1")));
  EXPECT_FALSE(is_openrgb_device(device("OPENRGB-1", "2.1")));
  EXPECT_FALSE(is_openrgb_device(device("", "openrgb ")));
}

TEST(PcDeviceRows, RowTextAndBaseName) {
  EXPECT_EQ(pc_row_text("Mainboard", 120), "Mainboard | LEDs=120");
  // A count of zero or below drops the suffix altogether.
  EXPECT_EQ(pc_row_text("Mainboard", 0), "Mainboard");
  EXPECT_EQ(pc_row_text("Mainboard", -3), "Mainboard");
  EXPECT_EQ(pc_row_base_name("  Board | LEDs=120 "), "Board");
  EXPECT_EQ(pc_row_base_name(" Board "), "Board");
  // The cut is at the first suffix, not the last, and blanks around the name are trimmed. A row
  // with nothing before the suffix gives an empty name.
  EXPECT_EQ(pc_row_base_name("A | LEDs=1 | LEDs=2"), "A");
  EXPECT_EQ(pc_row_base_name(" | LEDs=4"), "");
}

TEST(PcDeviceRows, NumberedDefaultNamesFollowTheTable) {
  const TextTable english({{"virtual_pc_device", "PC Peripheral"}, {"device_monitor_strip", "LED STRIP"}});
  EXPECT_EQ(virtual_device_name(english, "pc", 7), "PC Peripheral-07");
  // Two digits are a minimum width: 7 is padded to 07, 123 is kept whole.
  EXPECT_EQ(virtual_device_name(english, "pc", 123), "PC Peripheral-123");
  EXPECT_EQ(virtual_device_name(english, "monitor_strip", 1), "LED STRIP-01");
  EXPECT_EQ(virtual_device_name(english, "desk_ambient", 1), "Desk Ambient Light-01") << "English default";
  const TextTable chinese({{"virtual_pc_device", QString::fromUtf8("PC外设")}});
  EXPECT_EQ(virtual_device_name(chinese, "pc", 7), QString::fromUtf8("PC外设-07"));
}

}  // namespace
}  // namespace brilvane
