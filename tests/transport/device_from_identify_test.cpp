/*
 * Follows an identify reply, held as JSON, into a Device. The outcome depends on the kind of gap
 * or fault: a missing key takes a default or a value from the caller, a present string is kept
 * even when empty, an unusable LED count becomes 0, and a wrong container type throws
 * std::invalid_argument. The ambient case runs the payload decoder first to get its JSON, while
 * the other tests write theirs by hand, so both kinds of reply pass through one function.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "transport/device_from_identify.h"
#include "transport/protocol.h"

namespace brilvane {
namespace {

using Json = nlohmann::ordered_json;

TEST(DeviceFromIdentify, AmbientReply) {
  const Json reply = _ambient_identify_from_payload(std::vector<uint8_t>{1, 2, 3, 0, 1, 31, 17, 4, 0, 1});
  const Device device = device_from_identify_reply(reply, "Brilvane RGB Strip", 0x1A86, 0x2107);
  EXPECT_EQ(device.name, "USB Ambient Strip");
  EXPECT_EQ(device.uuid, "ambient-00-123");
  EXPECT_EQ(device.firmware_version, "1.2.3");
  EXPECT_EQ(device.protocol, PROTOCOL_AMBIENT_HID_V1);
  ASSERT_EQ(device.zones.size(), 1u);
  EXPECT_EQ(device.zones[0].name, "ambient_strip");
  EXPECT_EQ(device.zones[0].layout_type, "ring");
  // The total comes from the zone and not from the metadata, where actual_leds is 96.
  EXPECT_EQ(device.total_leds(), 38);
  // reply is const, so operator[] needs the key to exist; nlohmann leaves a missing one undefined
  // instead of returning null.
  EXPECT_EQ(device.metadata, reply["metadata"]);
  EXPECT_EQ(device.metadata["actual_leds"], 96);
}

TEST(DeviceFromIdentify, LegacyReplyWithOnlyProtocolTakesDefaults) {
  const Device device = device_from_identify_reply(Json{{"protocol", "legacy"}}, "Brilvane RGB Strip", 0x1A86, 0x2107);
  EXPECT_EQ(device.name, "Brilvane RGB Strip");
  EXPECT_EQ(device.uuid, "1a86-2107");
  EXPECT_TRUE(device.zones.empty());
  EXPECT_EQ(device.firmware_version, "unknown");
  EXPECT_EQ(device.protocol, "legacy");
  EXPECT_TRUE(device.metadata.is_object() && device.metadata.empty());
  // Each id is printed as four hex digits with leading zeros, so 0x12 and 0x3 give 0012-0003.
  EXPECT_EQ(device_from_identify_reply(Json::object(), "", 0x12, 0x3).uuid, "0012-0003");
}

TEST(DeviceFromIdentify, PresentValuesAreKeptAsGiven) {
  // Fallbacks apply when the key is absent, not when its value is empty, so "" wins over
  // "fallback". The number 7 is turned into text.
  const Json reply = Json::parse(R"({"device_name": "", "uuid": "desk-1", "firmware_version": "", "protocol": 7,
                                     "metadata": {"role": "desk"}})");
  const Device device = device_from_identify_reply(reply, "fallback", 1, 2);
  EXPECT_EQ(device.name, "");
  EXPECT_EQ(device.uuid, "desk-1");
  EXPECT_EQ(device.firmware_version, "");
  EXPECT_EQ(device.protocol, "7");
  EXPECT_EQ(device.metadata["role"], "desk");
}

TEST(DeviceFromIdentify, ZoneRows) {
  // Counts convert loosely: the text "12" is 12, 7.9 loses its fraction, true is 1 and a missing
  // count is 0. The total is 0 + 12 + 7 + 1 = 20.
  const Json reply = Json::parse(R"({"zones": [
      {"name": "a"}, {"led_count": "12"}, {"led_count": 7.9, "layout_type": "matrix"}, {"led_count": true}]})");
  const Device device = device_from_identify_reply(reply, "", 1, 2);
  ASSERT_EQ(device.zones.size(), 4u);
  EXPECT_EQ(device.zones[0].name, "a");
  EXPECT_EQ(device.zones[0].led_count, 0);
  EXPECT_EQ(device.zones[0].layout_type, "linear");
  EXPECT_EQ(device.zones[1].name, "zone");
  EXPECT_EQ(device.zones[1].led_count, 12);
  EXPECT_EQ(device.zones[2].led_count, 7);
  EXPECT_EQ(device.zones[2].layout_type, "matrix");
  EXPECT_EQ(device.zones[3].led_count, 1);
  EXPECT_EQ(device.total_leds(), 20);
  EXPECT_FALSE(device.zones[0].coordinates.has_value());
}

TEST(DeviceFromIdentify, WrongShapesAreRefused) {
  // A wrong container refuses the whole reply, unlike a bad LED count, which costs the zone just
  // its count.
  const std::vector<const char*> replies = {
      R"([1])",
      R"({"zones": {"name": "a"}})",
      R"({"zones": ["a"]})",
      R"({"metadata": [1, 2]})",
  };
  for (const char* text : replies) {
    EXPECT_THROW(device_from_identify_reply(Json::parse(text), "", 1, 2), std::invalid_argument) << text;
  }
}

TEST(DeviceFromIdentify, UnusableLedCountsCountAsUnsetAndAbsurdOnesAreCut) {
  // count is raw JSON pasted into the reply, so the text cases carry their own quotes.
  const struct {
    const char* count;
    int leds;
  } cases[] = {{R"("many")", 0}, {"-1", 0}, {"null", 0}, {"[3]", 0}, {"1e12", INT_MAX}, {R"("42")", 42}};
  for (const auto& c : cases) {
    const Json reply = Json::parse(std::string(R"({"zones": [{"led_count": )") + c.count + "}]}");
    // at(0) throws if the zone was dropped, so a bad count must still leave its zone in place.
    // 1e12 does not fit an int and is cut to INT_MAX.
    EXPECT_EQ(device_from_identify_reply(reply, "", 1, 2).zones.at(0).led_count, c.leds) << c.count;
  }
}

}  // namespace
}  // namespace brilvane
