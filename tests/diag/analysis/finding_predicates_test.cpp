// The four tests the findings build rests on.
#include "diag/analysis/finding_predicates.h"

#include <gtest/gtest.h>

namespace brilvane {
namespace {

// A null in the list leaves the severity key out of that finding, which tests a missing field;
// other values, such as the number 1, are stored as given.
Json with_severities(std::initializer_list<Json> severities) {
  Json findings = Json::array();
  for (const Json& severity : severities) {
    Json finding = {{"area", "hid"}, {"title", "t"}};
    if (!severity.is_null()) finding["severity"] = severity;
    findings.push_back(finding);
  }
  return findings;
}

TEST(FindingPredicates, AnyProblemFinding) {
  EXPECT_FALSE(diag_any_problem_finding(Json::array()));
  EXPECT_FALSE(diag_any_problem_finding(Json()));
  EXPECT_FALSE(diag_any_problem_finding(with_severities({"info", "normal", nullptr})));
  // Severities match exactly: other letter case does not count, and a number is passed over
  // without throwing.
  EXPECT_FALSE(diag_any_problem_finding(with_severities({"Suspect", "CRITICAL", 1})));
  EXPECT_TRUE(diag_any_problem_finding(with_severities({"info", "suspect"})));
  EXPECT_TRUE(diag_any_problem_finding(with_severities({"critical"})));
}

TEST(FindingPredicates, RiskyHidText) {
  const struct {
    const char* low;
    bool risky;
  } cases[] = {
      {"usb receiver logitech", true}, {"gaming mousepad ", true}, {"laura lamp ", true},
      {"macrosilicon usb video", true}, {"brilvane rgb ambient brilvane", false}, {" ", false},
      {"USB RECEIVER", false},  // the caller lower-cases
  };
  // The text is searched for known fragments, so "usb receiver" is found with a maker's name
  // behind it. The function does not change case itself.
  for (const auto& c : cases) EXPECT_EQ(diag_is_risky_hid_text(c.low), c.risky) << c.low;
}

TEST(FindingPredicates, PrimaryOnlyConclusionByNameAlone) {
  // The result is not looked at: the conclusion counts here although it says "no".
  EXPECT_TRUE(diag_has_primary_only_conclusion(Json::parse(
      R"([{"name": "hid_path_confirmed", "result": "yes"}, {"name": "primary_hid_only_trace", "result": "no"}])")));
  // The name must be equal as a whole, so other letter case or a leading space is a different
  // name. A null or missing name is skipped without throwing.
  EXPECT_FALSE(diag_has_primary_only_conclusion(Json::parse(R"([{"name": "Primary_HID_only_trace"}, {"name": " primary_hid_only_trace"}])")));
  EXPECT_FALSE(diag_has_primary_only_conclusion(Json::parse(R"([{"name": null}, {}])")));
  EXPECT_FALSE(diag_has_primary_only_conclusion(Json()));
}

TEST(FindingPredicates, HidWriteTraceLooksAtTheWriteMetricsOnly) {
  EXPECT_FALSE(diag_any_hid_write_trace(Json()));
  // The first three metrics have counts but are not write metrics. The last two are, but a count
  // of zero or none at all is no trace. The confidence summary is wider here: it accepts
  // ambient_total_ms as output trace.
  EXPECT_FALSE(diag_any_hid_write_trace(Json::parse(
      R"({"capture_ms": {"count": 5}, "ambient_total_ms": {"count": 9}, "hid_refresh_ms": {"count": 2},
          "ambient_gap_ms": {"count": 0}, "ambient_tx02_ms": {}})")));
  // One write metric with a count above zero is enough.
  EXPECT_TRUE(diag_any_hid_write_trace(Json::parse(R"({"ambient_tx03_ms": {"count": 1}})")));
  EXPECT_TRUE(diag_any_hid_write_trace(Json::parse(R"({"ambient_gap_ms": {"count": 3, "p95_ms": 30.0}})")));
}

}  // namespace
}  // namespace brilvane
