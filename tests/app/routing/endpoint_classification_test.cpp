/*
 * Checks how an endpoint's ids, usage page and strings become a category, confidence, priority and
 * list of reasons, and how those verdicts decide which endpoints are worth identifying.
 * Classification is static and compares with built-in ids, so no device or manager settings are
 * involved. The later tests build managers only to try the candidate limit and to show that
 * configured ids don't change a verdict. The last test covers the lenient number parsing, which
 * differs from the strict parsing of JSON records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/routing/device_manager.h"

namespace brilvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

// The defaults carry matching ids and usage page, so a call with two strings varies only the text.
// The path is turned into bytes, the form endpoints store it in.
DiscoveredEndpoint endpoint(std::string product, std::string manufacturer, int vid = BRILVANE_USB_VID,
                            int pid = BRILVANE_USB_PID, int usage_page = BRILVANE_USB_USAGE_PAGE,
                            std::string path = "/dev/hidraw0") {
  return {std::vector<uint8_t>(path.begin(), path.end()),
          vid,
          pid,
          usage_page,
          std::move(product),
          std::move(manufacturer)};
}

// The reasons are compared as a whole vector, so their order counts: ids, usage page, then the
// manufacturer, product or risky word findings.
struct ClassificationCase {
  const char* what;
  DiscoveredEndpoint input;
  const char* category;
  std::vector<std::string> reasons;
};

TEST(EndpointClassification, Verdicts) {
  // A strong match needs all four positive reasons and wins before risky words are looked at, so
  // "wireless" does no harm. Otherwise the first category with a matching word decides: "Keyboard"
  // from "Aura" is receiver_like, not motherboard_like. Without a risky word the result is
  // rejected_hid. Case and outer blanks are ignored, Unicode ones included, but a doubled blank
  // inside the product token breaks the match.
  const std::vector<ClassificationCase> cases = {
      {"strong match despite capitals and blanks",
       endpoint("  BRILVANE RGB Strip \t", "BRILVANE"),
       "brilvane_hid",
       {"known_vid_pid", "vendor_usage_page", "brilvane_manufacturer", "brilvane_product"}},
      {"strong match is never tested for risky words",
       endpoint("Brilvane RGB wireless", "Brilvane"),
       "brilvane_hid",
       {"known_vid_pid", "vendor_usage_page", "brilvane_manufacturer", "brilvane_product"}},
      {"two blanks inside the product token",
       endpoint("Brilvane  RGB", "Brilvane"),
       "rejected_hid",
       {"known_vid_pid", "vendor_usage_page", "brilvane_manufacturer"}},
      {"manufacturer token missing",
       endpoint("Brilvane RGB", "Generic"),
       "rejected_hid",
       {"known_vid_pid", "vendor_usage_page", "brilvane_product"}},
      {"right vendor, other product",
       endpoint("Brilvane RGB", "Brilvane", BRILVANE_USB_VID, 0x2108),
       "rejected_hid",
       {"vid_pid_mismatch", "vendor_usage_page", "brilvane_manufacturer", "brilvane_product"}},
      {"foreign receiver on the vendor page",
       endpoint("USB Receiver", "Acme", 0x046D, 0xC52B),
       "receiver_like",
       {"vid_pid_mismatch", "vendor_usage_page", "high_risk_descriptor"}},
      {"first category row wins",
       endpoint("Keyboard", "Aura", 1, 2, 1),
       "receiver_like",
       {"vid_pid_mismatch", "usage_page_mismatch", "high_risk_descriptor"}},
      {"aura only",
       endpoint("AURA LED Controller", "", 1, 2, 1),
       "motherboard_like",
       {"vid_pid_mismatch", "usage_page_mismatch", "high_risk_descriptor"}},
      {"macrosilicon",
       endpoint("USB Video", "MACROSILICON", 1, 2, 1),
       "video_like",
       {"vid_pid_mismatch", "usage_page_mismatch", "high_risk_descriptor"}},
      {"webcam",
       endpoint("HD Webcam", "Acme", 1, 2, 1),
       "video_like",
       {"vid_pid_mismatch", "usage_page_mismatch", "high_risk_descriptor"}},
      {"no risky word, not strong",
       endpoint("Brilvane Light", "Brilvane", BRILVANE_USB_VID, BRILVANE_USB_PID, 1),
       "rejected_hid",
       {"known_vid_pid", "usage_page_mismatch", "brilvane_manufacturer"}},
      {"Unicode blanks and capitals",
       endpoint("\u00a0BRILVANE RGB\u3000", "\u2003BRILVANE"),
       "brilvane_hid",
       {"known_vid_pid", "vendor_usage_page", "brilvane_manufacturer", "brilvane_product"}},
  };
  for (const ClassificationCase& c : cases) {
    SCOPED_TRACE(c.what);
    const EndpointClassification verdict = DeviceManager::classify_endpoint(c.input);
    EXPECT_EQ(verdict.category, c.category);
    EXPECT_EQ(verdict.reasons, c.reasons);
    // Confidence and priority follow from the category alone: 100 and 0 for a strong match, 0 and
    // 99 for everything else.
    const bool strong = std::string(c.category) == "brilvane_hid";
    EXPECT_EQ(verdict.confidence, strong ? 100 : 0);
    EXPECT_EQ(verdict.priority, strong ? 0 : 99);
    EXPECT_EQ(verdict.product_string, c.input.product_string) << "strings are kept as read";
  }
}

TEST(EndpointClassification, DescriptorKeepsInnerBlanks) {
  const EndpointClassification verdict = DeviceManager::classify_endpoint(endpoint(" Brilvane RGB ", "Brilvane "));
  // Product and manufacturer are joined with a blank, lower-cased, and trimmed only at the outer
  // ends. The product's own trailing blank plus the joining one leave two in the middle.
  EXPECT_EQ(verdict.descriptor, "brilvane rgb  brilvane");
  // Lower-casing has to work beyond ASCII, or the umlauts would stay capital here.
  EXPECT_EQ(DeviceManager::classify_endpoint(endpoint("ÄRGB", "ÖL")).descriptor, "ärgb öl");
}

TEST(EndpointClassification, RecordForm) {
  // Missing fields count as 0 or empty text instead of raising an error, and the result is an
  // ordinary rejection.
  const EndpointClassification empty = DeviceManager::classify_endpoint(Json::object());
  EXPECT_EQ(empty.vendor_id, 0);
  EXPECT_EQ(empty.usage_page, 0);
  EXPECT_EQ(empty.descriptor, "");
  EXPECT_EQ(empty.category, "rejected_hid");
  EXPECT_THAT(empty.reasons, ElementsAre("vid_pid_mismatch", "usage_page_mismatch"));

  // Numbers may come as decimal text or as fractions: "6790" is 0x1A86, 8455.9 is cut to 8455
  // (0x2107), and 65280 is 0xFF00. The path plays no part, so its text form here doesn't matter.
  const Json record = {{"path", "ignored"},
                       {"vendor_id", "6790"},
                       {"product_id", 8455.9},
                       {"usage_page", 65280},
                       {"product_string", "Brilvane RGB"},
                       {"manufacturer_string", "Brilvane"}};
  const EndpointClassification strong = DeviceManager::classify_endpoint(record);
  EXPECT_EQ(strong.category, "brilvane_hid");
  EXPECT_EQ(strong.product_id, 8455);

  // Null and empty text are treated like missing fields, for ids and strings alike.
  const Json nulls = {{"vendor_id", nullptr}, {"product_id", ""}, {"product_string", nullptr}};
  EXPECT_EQ(DeviceManager::classify_endpoint(nulls).product_string, "");

  // Text that isn't a plain decimal number throws. This is stricter than _coerce_int below, which
  // accepts hex and falls back to a default.
  EXPECT_THROW(DeviceManager::classify_endpoint(Json{{"vendor_id", "0x1A86"}}), std::invalid_argument);
  EXPECT_THROW(DeviceManager::classify_endpoint(Json{{"usage_page", "abc"}}), std::invalid_argument);

  const Json written = strong.to_json();
  std::vector<std::string> keys;
  for (const auto& item : written.items()) keys.push_back(item.key());
  // The keys are compared in order, so the written form has to keep the order of insertion and not
  // sort by name.
  EXPECT_THAT(keys, ElementsAre("vendor_id", "product_id", "usage_page", "product_string", "manufacturer_string",
                                "descriptor", "confidence", "priority", "category", "reasons"));
}

TEST(EndpointClassification, SortKeyPutsStrongMatchesFirst) {
  const auto strong = DeviceManager::_endpoint_priority(endpoint("Brilvane RGB z", "Brilvane"));
  const auto weak = DeviceManager::_endpoint_priority(endpoint("a", "b", 1, 2, 3));
  // The key is compared from left to right: priority, negated confidence so that higher values
  // come first, then the descriptor. 0 beats 99 before the text is reached, so "z" still sorts
  // ahead of "a".
  EXPECT_EQ(strong, (EndpointPriority{0, -100, "brilvane rgb z brilvane"}));
  EXPECT_EQ(weak, (EndpointPriority{99, 0, "a b"}));
  EXPECT_LT(strong, weak);
}

// OpenRGB is switched off because only the limit matters to these tests.
DeviceManager manager_with_limit(int64_t limit) {
  DeviceManagerOptions options;
  options.auto_identify_limit = limit;
  options.openrgb_enabled = false;
  return DeviceManager(options);
}

TEST(EndpointClassification, IdentifyCandidates) {
  // Only the path differs between these endpoints, so any that get dropped were dropped for the
  // limit or a repeated path.
  const auto strong = [](const char* path) {
    return endpoint("Brilvane RGB", "Brilvane", BRILVANE_USB_VID, BRILVANE_USB_PID, BRILVANE_USB_USAGE_PAGE, path);
  };
  const DiscoveredEndpoint weak = endpoint("Mouse", "Acme", 1, 2, 3, "/w");
  std::vector<DiscoveredEndpoint> five;
  for (const char* path : {"/a", "/b", "/c", "/d", "/e"}) five.push_back(strong(path));

  const DeviceManager four = manager_with_limit(4);
  EXPECT_TRUE(four.prioritized_identify_candidates({}).empty());
  EXPECT_TRUE(four.prioritized_identify_candidates({weak}).empty()) << "never a weak endpoint";
  // With five strong endpoints and a limit of 4, the first four are returned in the order given.
  EXPECT_THAT(four.prioritized_identify_candidates(five), ElementsAreArray(five.begin(), five.begin() + 4));

  const DeviceManager one = manager_with_limit(1);
  EXPECT_EQ(one.auto_identify_limit, 1);
  // The stored limit stays 1, but the selection never cuts below two. Skipping the weak endpoint
  // first leaves /a, /b and /c, of which /a and /b remain.
  EXPECT_THAT(one.prioritized_identify_candidates({weak, five[0], five[1], five[2]}), ElementsAre(five[0], five[1]))
      << "at least two, weak ones skipped before the cut";

  const DeviceManager two = manager_with_limit(2);
  DiscoveredEndpoint a2 = strong("/a");
  a2.product_string = "Brilvane RGB 2";
  // The limit of 2 takes the two /a entries, and dropping the repeated path leaves one. /b isn't
  // moved up to fill the gap.
  EXPECT_THAT(two.prioritized_identify_candidates({five[0], a2, five[1]}), ElementsAre(five[0]))
      << "the cut comes before repeated paths are dropped";
}

TEST(EndpointClassification, ClassificationIgnoresConfiguredIds) {
  DeviceManagerOptions options;
  options.vid = 0x1234;
  options.openrgb_enabled = false;
  const DeviceManager manager(options);
  // The endpoint has exactly the configured vendor id and is still a mismatch, because the verdict
  // uses the built-in id. It therefore never becomes a candidate.
  const DiscoveredEndpoint other = endpoint("Brilvane RGB", "Brilvane", 0x1234);
  EXPECT_THAT(DeviceManager::classify_endpoint(other).reasons, Contains("vid_pid_mismatch"));
  EXPECT_TRUE(manager.prioritized_identify_candidates({other}).empty());
  // An endpoint can fail to be strong without being risky; the risky reason needs a matching word
  // in the descriptor.
  EXPECT_THAT(DeviceManager::classify_endpoint(endpoint("x", "y")).reasons, Not(Contains("high_risk_descriptor")));
}

TEST(EndpointClassification, CoerceInt) {
  // Anything unreadable gives the default 6790. Text may carry a 0x, 0o or 0b prefix and digit
  // separators, so "0b1_0" is 2 and "0o17" is 15. A leading zero as in "010" is unreadable, while
  // "00" is 0. A real 0 is kept and not mistaken for a missing value, and fractions are cut off.
  const std::vector<std::pair<Json, int64_t>> cases = {
      {nullptr, 6790}, {"", 6790},       {"abc", 6790}, {"0x1A86", 6790}, {" 0x1a86 ", 6790},
      {"6790", 6790},  {"0x2107", 8455}, {"010", 6790}, {"00", 0},        {0, 0},
      {8455.7, 8455},  {"-1", -1},       {"0b1_0", 2},  {"0o17", 15},     {true, 1}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(DeviceManager::_coerce_int(value, 6790), expected) << value.dump();
  }
}

}  // namespace
}  // namespace brilvane
