/*
 * Checks how display names, codes and physical sizes are gathered from a scripted set of monitors,
 * devices and EDID blocks. The helper functions for keys, codes and sizes are tested first, then
 * collect_display_meta, which joins their results into one entry per rectangle. The fake world is
 * filled before platform() is called, and it logs EDID reads so a test can prove that none took
 * place.
 */
#include "engine/display_metadata.h"

#include <gtest/gtest.h>

#include "support/fake_screen_capture.h"

namespace brilvane {
namespace {

using testing::FakeCaptureWorld;

// An EDID block holds its screen size in whole centimetres at bytes 21 and 22. A block of 22 bytes
// or fewer has no room for both, so they are left unwritten.
std::vector<uint8_t> edid_with_size(int w_cm, int h_cm, size_t length = 128) {
  std::vector<uint8_t> edid(length, 0);
  if (length > 22) {
    edid[21] = static_cast<uint8_t>(w_cm);
    edid[22] = static_cast<uint8_t>(h_cm);
  }
  return edid;
}

TEST(DisplayMetadata, DeviceKeysAreNormalised) {
  struct Case {
    std::string key, normalised;
  };
  // The registry prefix goes whatever its case, slashes become backslashes, and outer blanks and
  // separators are trimmed. A key of separators alone ends up empty.
  const Case cases[] = {
      {"\\Registry\\Machine\\SYSTEM\\Display\\0001", "SYSTEM\\Display\\0001"},
      {"\\registry\\machine\\SYSTEM\\Display\\0001", "SYSTEM\\Display\\0001"},
      {"  /SYSTEM/Display/0001/  ", "SYSTEM\\Display\\0001"},
      {"DP-1", "DP-1"},
      {"\\/\\//", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise_device_key(c.key), c.normalised) << c.key;
}

TEST(DisplayMetadata, CodesKeepTheLastTenLettersAndDigits) {
  const MonitorRect rect{-1920, 0, 1920, 1080};
  // Other characters are dropped and letters raised to upper case before the cut, so the tail
  // 4D36E96E0001 gives 36E96E0001.
  EXPECT_EQ(display_code("MONITOR\\GSM5B08\\{4d36e96e}\\0001", rect), "36E96E0001");
  EXPECT_EQ(display_code("MONITOR\\gsm5b08\\dp-1", rect), "GSM5B08DP1");
  EXPECT_EQ(display_code("ab-1", rect), "AB1");
  // With no letter or digit in the key, the rectangle supplies the code as three digits per
  // number: -1920, 0, 1920, 1080 give 920, 000, 920, 080.
  EXPECT_EQ(display_code("\\\\.\\", rect), "920000920080");
}

TEST(DisplayMetadata, EdidSizeThroughDeviceKeys) {
  FakeCaptureWorld world;
  world.edids["SYSTEM\\Display\\0001"] = edid_with_size(60, 34);
  ScreenCapturePlatform platform = world.platform();
  // 60 x 34 cm become 600 x 340 mm. The diagonal is about 689.6 mm, and divided by 25.4 that is
  // 27.15, rounded to 27.2 inches.
  EXPECT_EQ(edid_size_for_device_key(platform.display_devices.get(), "\\registry\\MACHINE\\SYSTEM\\Display\\0001\\"),
            (EdidSize{600, 340, 27.2}));
  EXPECT_EQ(edid_size_for_device_key(platform.display_devices.get(), "SYSTEM\\Display\\missing"), EdidSize{});
  // Clearing the log first lets the emptiness check below prove that blank keys cause no read.
  world.edid_reads.clear();
  EXPECT_EQ(edid_size_for_device_key(platform.display_devices.get(), ""), EdidSize{});
  EXPECT_EQ(edid_size_for_device_key(platform.display_devices.get(), "//\\"), EdidSize{});
  EXPECT_TRUE(world.edid_reads.empty());
  EXPECT_EQ(edid_size_for_device_key(nullptr, "SYSTEM\\Display\\0001"), EdidSize{});
}

TEST(DisplayMetadata, CollectsNameCodeRoleAndSizePerDisplay) {
  FakeCaptureWorld world;
  world.device_monitors = {
      {{0, 0, 1920, 1080}, "DP-1", true},
      {{1920, 0, 2560, 1440}, "HDMI-1", false},
      {{0, 1080, 800, 600}, "", false},
      {{1920, 0, 2560, 1440}, "HDMI-2", true},  // same rectangle as the second: the later one stays
  };
  world.devices["DP-1"] = {{"DP-1", "", ""}};
  world.devices["HDMI-2"] = {{"HDMI-2", "", ""}, {"BRV Wide 27", "MONITOR\\BRV1234\\HDMI-2", "HDMI-2"}};
  world.edids["HDMI-2"] = edid_with_size(60, 34);
  ScreenCapturePlatform platform = world.platform();

  const DisplayMetaMap map = collect_display_meta(platform.display_devices.get());
  // Four monitors leave three entries, and the replacement keeps the second position.
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].second.name, "DP-1");
  EXPECT_EQ(map[0].second.code, "DP1");
  EXPECT_EQ(map[0].second.diag_inch, 0.0);
  EXPECT_TRUE(map[0].second.primary);

  EXPECT_EQ(map[1].first, (MonitorRect{1920, 0, 2560, 1440}));
  EXPECT_EQ(map[1].second.name, "BRV Wide 27");
  EXPECT_EQ(map[1].second.device, "HDMI-2");
  // MONITORBRV1234HDMI2 cut to its last ten characters.
  EXPECT_EQ(map[1].second.code, "V1234HDMI2");
  EXPECT_EQ(map[1].second.size_mm_w, 600);
  EXPECT_EQ(map[1].second.size_mm_h, 340);
  EXPECT_EQ(map[1].second.diag_inch, 27.2);
  EXPECT_TRUE(map[1].second.primary);

  EXPECT_EQ(map[2].second.name, "Unknown");
  // Without a device name the rectangle's numbers run together as 01080800600, and the last ten
  // digits stay.
  EXPECT_EQ(map[2].second.code, "1080800600");

  EXPECT_TRUE(collect_display_meta(nullptr).empty());
}

}  // namespace
}  // namespace brilvane
