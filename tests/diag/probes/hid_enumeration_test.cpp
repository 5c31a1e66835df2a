// The HID enumeration benchmark on the simulated bus, and the candidate and identify summaries.
#include "diag/probes/hid_enumeration.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/app_controller_peer.h"
#include "support/simulated_ambient_controller.h"

namespace brilvane {
namespace {

// Checks how HID scan rows are sorted into categories, how the candidate and identify summaries
// shorten them, and what the enumeration benchmark reports. The helper builds rows for the
// category and candidate tests, while the identify test writes its own items. The benchmark tests
// run against a test controller's simulated bus, one with a device attached and one with
// enumeration failing. The successful run then passes its scan to the candidate summary, tying the
// two halves together.
Json scan_row(const std::string& product, const std::string& maker, const Json& category = "",
              int usage_page = 0xFF00) {
  return {{"vendor_id", 0x1A86},       {"product_id", 0x2107},         {"usage_page", usage_page},
          {"product_string", product}, {"manufacturer_string", maker}, {"category", category}};
}

TEST(HidCandidateCategory, FirstMatchingRuleWins) {
  struct Case {
    Json scan_row;
    const char* expected;
  };
  // Several rows could fit more than one category, so they fix the precedence: Logitech's "Ambient
  // Light" is probable_ambient, yet its "USB Receiver" is receiver_like. The first row matches on
  // category alone, despite padding and capitals. "Brilvane Hub" changes from other_vendor_hid to
  // probable_ambient only through its category.
  const Case cases[] = {
      {scan_row("Thing", "Maker", "  BRILVANE_HID "), "probable_ambient"},
      {scan_row("Ambient Light", "Logitech"), "probable_ambient"},
      {scan_row("Brilvane RGB Strip", "x"), "probable_ambient"},
      {scan_row("Light", "Bar Works"), "probable_ambient"},
      {scan_row("USB Receiver", "Logitech"), "receiver_like"},
      {scan_row("Aura Keyboard", "x"), "receiver_like"},
      {scan_row("Controller", "AsusTek"), "motherboard_like"},
      {scan_row("USB Video", "MacroSilicon"), "video_like"},
      {scan_row("Brilvane Hub", "x"), "other_vendor_hid"},
      {scan_row("Brilvane Hub", "x", "brilvane_hid"), "probable_ambient"},
  };
  for (const Case& c : cases) EXPECT_STREQ(hid_candidate_category(c.scan_row), c.expected) << c.scan_row.dump();
}

TEST(HidCandidateSummary, CountsEveryRowAndListsTwelve) {
  // Comparing the dumped text also fixes the key order, and shows that null input still yields
  // each category with a zero.
  EXPECT_EQ(diag_hid_candidate_summary(Json()).dump(),
            R"({"matched_total":0,"categories":{"probable_ambient":0,"receiver_like":0,"motherboard_like":0,)"
            R"("video_like":0,"other_vendor_hid":0},"examples":[]})");
  EXPECT_EQ(diag_hid_candidate_summary(Json{{"matched", nullptr}})["matched_total"], 0);

  Json matched = Json::array();
  for (int i = 0; i < 20; ++i)
    matched.push_back(scan_row(i % 2 ? "USB Receiver" : "Other " + std::to_string(i), "Maker"));
  // A null usage page must come out as 0 in the first example below.
  matched[0]["usage_page"] = nullptr;
  // The enumerated value of 30 differs from the 20 rows, so matched_total has to come from the
  // rows themselves.
  const Json summary = diag_hid_candidate_summary({{"enumerated", 30}, {"matched", matched}});
  EXPECT_EQ(summary["matched_total"], 20);
  int total = 0;
  for (const auto& [name, count] : summary["categories"].items()) total += count.get<int>();
  EXPECT_EQ(total, 20);
  EXPECT_EQ(summary["categories"]["receiver_like"], 10);
  ASSERT_EQ(summary["examples"].size(), 12u);
  EXPECT_EQ(summary["examples"][0].dump(),
            R"({"product":"Other 0","manufacturer":"Maker","usage_page":0,"category":"other_vendor_hid"})");
  // Row 11 is odd, hence a receiver: the examples are the first twelve rows in input order.
  EXPECT_EQ(summary["examples"][11]["product"], "USB Receiver");

  EXPECT_THROW(diag_hid_candidate_summary({{"matched", Json::array({"not a scan_row"})}}), std::invalid_argument);
}

TEST(IdentifyCandidateSummary, ListsTheFirstEightInTheirOrder) {
  Json items = Json::array();
  for (int i = 0; i < 10; ++i) {
    items.push_back({{"product_string", 'P' + std::to_string(i)},
                     {"manufacturer_string", nullptr},
                     {"usage_page", 0xFF00},
                     {"confidence", 100},
                     {"priority", i},
                     {"category", "brilvane_hid"},
                     {"reasons", Json::array({"vid_pid_match"})},
                     {"descriptor", "ignored"}});
  }
  const Json summary = diag_identify_candidate_summary(items);
  EXPECT_EQ(summary["count"], 10);
  ASSERT_EQ(summary["ordered"].size(), 8u);
  // The null manufacturer becomes an empty string, 0xFF00 prints as 65280, and the extra
  // descriptor key is dropped.
  EXPECT_EQ(summary["ordered"][7].dump(),
            R"({"product_string":"P7","manufacturer_string":"","usage_page":65280,"confidence":100,"priority":7,)"
            R"("category":"brilvane_hid","reasons":["vid_pid_match"]})");
  EXPECT_EQ(diag_identify_candidate_summary(Json()).dump(), R"({"count":0,"ordered":[]})");
}

TEST(HidEnumerationBenchmark, TimesTwoPassesAndCopiesTheScan) {
  auto c = testing::make_test_controller();
  c.hid_bus->attach(std::make_shared<SimulatedAmbientController>("/dev/hidraw-sim0"));
  // The empty deleter leaves ownership with c, which is declared first and so outlives this
  // pointer; a default deleter would free the controller twice.
  auto controller = std::shared_ptr<AppController>(c.controller.get(), [](AppController*) {});
  ProbeRunner runner;
  const Json result = diag_hid_enumeration_benchmark(runner, controller);
  EXPECT_EQ(result["enumerate_latency"]["count"], 2);
  EXPECT_EQ(result["endpoint_counts"], Json::array({1, 1}));
  EXPECT_EQ(result["last_scan_info"]["filtered"], 1);
  EXPECT_EQ(result["last_scan_info"]["matched"].size(), 1u);
  EXPECT_EQ(result["errors"], Json::array());
  EXPECT_EQ(result["timeout"], false);
  EXPECT_EQ(diag_hid_candidate_summary(result["last_scan_info"])["matched_total"], 1);
}

TEST(HidEnumerationBenchmark, AFailingFirstPassIsRecordedAsItsError) {
  auto c = testing::make_test_controller();
  c.hid_bus->fail_enumeration(true);
  auto controller = std::shared_ptr<AppController>(c.controller.get(), [](AppController*) {});
  ProbeRunner runner;
  const Json result = diag_hid_enumeration_benchmark(runner, controller);
  EXPECT_EQ(result["enumerate_latency"]["count"], 0);
  EXPECT_EQ(result["endpoint_counts"], Json::array());
  // A failed pass adds no latency sample or endpoint count, and the whole run records one error,
  // not one per planned pass.
  ASSERT_EQ(result["errors"].size(), 1u);
  EXPECT_NE(result["errors"][0].get<std::string>().find(": "), std::string::npos);
  EXPECT_EQ(result["timeout"], false);
  EXPECT_EQ(result["last_scan_info"].dump(), R"({"enumerated":0,"filtered":0,"matched":[]})");
}

}  // namespace
}  // namespace brilvane
