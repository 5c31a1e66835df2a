/*
 * Checks that a device's LED total follows the zones added to it, which defaults remain when only
 * a name and uuid are given, and which fixed values the placeholder device carries.
 */
#include <gtest/gtest.h>

#include "models/device.h"

namespace brilvane {
namespace {

TEST(Device, DefaultsAndDerivedLedCount) {
  Device a{"a", "uuid-a"};
  Device b{"b", "uuid-b"};
  EXPECT_EQ(a.total_leds(), 0);
  EXPECT_EQ(a.firmware_version, "unknown");
  EXPECT_EQ(a.protocol, "legacy");
  EXPECT_TRUE(a.metadata.is_object() && a.metadata.empty());

  a.zones.push_back(Zone{"main", 38, "linear", std::nullopt});
  a.metadata["role"] = "desk";
  EXPECT_EQ(a.total_leds(), 38);
  a.zones.push_back(Zone{"extra", 10, "linear", std::nullopt});
  EXPECT_EQ(a.total_leds(), 48);
  // Records never share their zone list or metadata.
  EXPECT_TRUE(b.zones.empty());
  EXPECT_TRUE(b.metadata.empty());
  EXPECT_FALSE(a.zones.front().coordinates.has_value());
}

TEST(Device, Placeholder) {
  const Device p = make_placeholder_device();
  EXPECT_EQ(p.name, "Virtual Brilvane Hub");
  EXPECT_EQ(p.uuid, "virtual-0001");
  EXPECT_EQ(p.protocol, "virtual");
  EXPECT_EQ(p.firmware_version, "sim");
  ASSERT_EQ(p.zones.size(), 1u);
  EXPECT_EQ(p.zones[0].name, "left_strip");
  EXPECT_EQ(p.total_leds(), 60);
}

TEST(Device, LedCountNeverWrapsNegative) {
  Device d{"d", "uuid-d"};
  // Three zones of 2,000,000,000 LEDs sum to 6,000,000,000, more than a 32-bit int holds, so the
  // total has to stop at 2,147,483,647 rather than wrap.
  d.zones.assign(3, Zone{"big", 2'000'000'000, "linear", std::nullopt});
  EXPECT_EQ(d.total_leds(), 2'147'483'647);
}

}  // namespace
}  // namespace brilvane
