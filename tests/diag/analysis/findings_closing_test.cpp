// The closing findings: isolation tests, debug output, coverage, all-clear and the root cause.
#include "diag/analysis/findings/findings_build.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../report_fixture.h"

namespace brilvane {
namespace {

using test::areas_of;
using test::findings_in_area;
using test::report_with;
using test::with_values;
using AreaList = std::vector<std::string>;

// These three conclusions share the shape name, result and detail; the detail is carried over word
// for word into the finding.
const Json CONFIRMED = {{"name", "hid_path_confirmed"}, {"result", "yes"},
                        {"detail", "baseline has HID output trace, HID-disabled sample removes it"}};
const Json PRIMARY_ONLY = {{"name", "primary_hid_only_trace"}, {"result", "yes"},
                           {"detail", "primary-only output still produces ambient trace"}};
const Json MOCK_DONE = {{"name", "mock_capture_test"}, {"result", "done"}, {"detail", "capture_trace_count=40"}};

// Isolation runs with the given ambient trace counts (a negative count leaves the run out) and a
// mock-capture run with `mock_captures` capture traces.
Json isolation_report(int base, int hid_off, int primary, int mock_captures, Json conclusions) {
  Json report = report_with({{"diagnostics.isolation_tests.skipped", false},
                             {"diagnostics.isolation_conclusions", std::move(conclusions)}});
  // The reference stays valid while runs are added, because they go into the object it refers to;
  // the report around it must not be changed before the last run is in.
  Json& tests = report["diagnostics"]["isolation_tests"]["tests"];
  // The key of the count differs by run: the mock-capture run is judged by its capture traces, the
  // others by their ambient traces.
  const auto run = [&tests](const char* key, const char* count_key, int count) {
    if (count >= 0) tests[key] = {{"label", key}, {"summary", {{count_key, count}, {"ambient_output_hz", 20.0}}}};
  };
  run("baseline", "ambient_trace_count", base);
  run("hid_disabled", "ambient_trace_count", hid_off);
  run("mock_capture", "capture_trace_count", mock_captures);
  run("primary_hid_only", "ambient_trace_count", primary);
  return report;
}

AreaList isolation_areas(const Json& report) {
  AreaList areas;
  // Keeps order and repeats, so a test can see whether an area was reported by the conclusions, by
  // the counts or by both.
  for (const std::string& area : areas_of(build_auto_diag_findings(report))) {
    if (area.starts_with("isolation_")) areas.push_back(area);
  }
  return areas;
}

TEST(ClosingFindings, IsolationConclusionsThenCounts) {
  const Json report = isolation_report(12, 0, 9, 40, Json::array({CONFIRMED, PRIMARY_ONLY, MOCK_DONE}));
  const Json findings = build_auto_diag_findings(report);
  // The first three areas come from the conclusions, the last two from the counts. Baseline 12
  // against 0 with HID disabled adds a second isolation_hid, and 40 mock captures a second
  // isolation_mock_capture. The primary-only run has 9 traces but adds nothing, because its
  // conclusion is already there.
  EXPECT_EQ(isolation_areas(report), (AreaList{"isolation_hid", "isolation_primary_only", "isolation_mock_capture",
                                               "isolation_hid", "isolation_mock_capture"}));
  const Json hid = findings_in_area(findings, "isolation_hid");
  // The two HID findings differ in title, which tells the conclusion's finding from the one drawn
  // from the counts; the mock-capture pair shares one title.
  EXPECT_EQ(hid[0]["title"], "隔离测试确认问题归因可落到 HID 路径");
  EXPECT_EQ(hid[0]["detail"], "baseline has HID output trace, HID-disabled sample removes it");
  EXPECT_EQ(hid[1]["title"], "隔离测试确认 trace 来自 HID 输出链路");
  const Json mock = findings_in_area(findings, "isolation_mock_capture");
  EXPECT_EQ(mock[0]["title"], mock[1]["title"]);
  EXPECT_EQ(mock[0]["detail"], "capture_trace_count=40");

  // Without the HID-disabled run's summary no count finding; the conclusion's finding stays.
  EXPECT_EQ(isolation_areas(isolation_report(12, -1, 9, 40, Json::array({CONFIRMED, PRIMARY_ONLY, MOCK_DONE}))),
            (AreaList{"isolation_hid", "isolation_primary_only", "isolation_mock_capture", "isolation_mock_capture"}));
}

TEST(ClosingFindings, ConclusionNamesAndResults) {
  const struct {
    Json conclusion;
    // Null means that the conclusion gives no isolation finding. For hid_path_confirmed the result
    // decides: "partial" has a title of its own and "Yes" is not "yes". The other two known names
    // give a finding even with "no" or an empty result.
    const char* title;
  } cases[] = {
      {Json{{"name", "hid_path_confirmed"}, {"result", "partial"}, {"detail", "x"}}, "HID 隔离测试结果不完全一致"},
      {Json{{"name", "hid_path_confirmed"}, {"result", "Yes"}}, nullptr},
      {Json{{"name", "primary_hid_only_trace"}, {"result", "no"}}, "主 HID 单独输出测试完成"},
      {Json{{"name", "mock_capture_test"}, {"result", ""}}, "Mock Capture 隔离测试完成"},
      {Json{{"name", "other"}, {"result", "yes"}}, nullptr},
  };
  for (const auto& c : cases) {
    const Json findings = build_auto_diag_findings(report_with({{"diagnostics.isolation_conclusions", Json::array({c.conclusion})}}));
    AreaList isolation;
    Json titles = Json::array();
    for (const Json& finding : findings) {
      // Titles are collected across all isolation areas, so the comparison below also fails on an
      // extra finding.
      if (std::string(finding["area"]).starts_with("isolation_")) titles.push_back(finding["title"]);
    }
    EXPECT_EQ(titles, c.title ? Json::array({c.title}) : Json::array()) << c.conclusion.dump();
  }
}

TEST(ClosingFindings, PrimaryOnlyAndMockCaptureFromCounts) {
  // One trace left with HID disabled is enough to withhold isolation_hid, while baseline 5 and
  // primary-only 3 give isolation_primary_only.
  EXPECT_EQ(isolation_areas(isolation_report(5, 1, 3, -1, Json::array())), AreaList{"isolation_primary_only"});
  EXPECT_EQ(isolation_areas(isolation_report(5, 1, 3, -1, Json::array({Json{{"name", "primary_hid_only_trace"}, {"result", "no"}}}))),
            AreaList{"isolation_primary_only"});  // the conclusion's finding, not the count's
  // A baseline without traces proves nothing, so 3 primary-only traces give no finding against it.
  EXPECT_EQ(isolation_areas(isolation_report(0, 0, 3, -1, Json::array())), AreaList{});
  // With a whole baseline of 5 these counts would support both HID findings; 0.5 is not taken as a
  // trace, and both stay out.
  EXPECT_EQ(isolation_areas(with_values(isolation_report(5, 0, 3, -1, Json::array()),
                                        {{"diagnostics.isolation_tests.tests.baseline.summary.ambient_trace_count", 0.5}})),
            AreaList{});
  // The mock-capture finding needs neither the baseline nor the other runs.
  EXPECT_EQ(isolation_areas(isolation_report(-1, -1, -1, 40, Json::array())), AreaList{"isolation_mock_capture"});
  // A skip mark on the run itself outweighs its count of 40.
  EXPECT_EQ(isolation_areas(with_values(isolation_report(-1, -1, -1, 40, Json::array()),
                                        {{"diagnostics.isolation_tests.tests.mock_capture.skipped", true}})),
            AreaList{});
}

TEST(ClosingFindings, LoggingAndCoverage) {
  const auto count = [](const Json& report, const char* area) {
    return findings_in_area(build_auto_diag_findings(report), area).size();
  };
  // Either the debug console or the runtime log is enough for the logging finding; the console
  // alone turned off gives none.
  EXPECT_EQ(count(report_with({{"runtime.debug_console", false}, {"runtime.runtime_log_enabled", true}}), "logging"), 1u);
  EXPECT_EQ(count(report_with({{"runtime.debug_console", true}}), "logging"), 1u);
  EXPECT_EQ(count(report_with({{"runtime.debug_console", false}}), "logging"), 0u);

  // The coverage finding hangs on the exact word "low": a summary without a grade, or with "LOW",
  // gives none.
  EXPECT_EQ(count(report_with({{"confidence_summary.covered", Json::array()}}), "confidence"), 0u);
  EXPECT_EQ(count(report_with({{"confidence_summary.confidence", "LOW"}}), "confidence"), 0u);
  const Json low = findings_in_area(build_auto_diag_findings(report_with({{"confidence_summary.confidence", "low"}})),
                                    "confidence");
  ASSERT_EQ(low.size(), 1u);
  // Absent lists of covered tags and gaps are both written as "none".
  EXPECT_EQ(low[0]["detail"], "覆盖到: none；缺口: none。");
  // An absent gap list is accepted, but one that is present and null is refused, and the exception
  // ends the whole build.
  EXPECT_THROW(build_auto_diag_findings(report_with({{"confidence_summary.confidence", "low"},
                                                     {"confidence_summary.gaps", nullptr}})),
               std::invalid_argument);
}

TEST(ClosingFindings, AllClearAndRootCause) {
  // Carries more than the finding takes over, so the comparison below also shows that the reason,
  // the likely area and the confidence are not copied.
  const Json suspect_root = {{"likely_area", "system_environment"}, {"confidence", "high"}, {"summary", "s"},
                             {"reason", "r"}, {"evidence", {"timer_jitter_high"}}, {"next_action", "n"}};
  // Only normal and info findings before the all-clear: it is added, and the suspect root cause goes first.
  Json findings = build_auto_diag_findings(report_with({{"root_cause_summary", suspect_root}}));
  // The summary becomes the detail, next_action the action and the evidence the examples. The
  // severity is derived from area and confidence.
  EXPECT_EQ(findings[0], Json::parse(R"({"severity": "suspect", "area": "root_cause", "title": "自动归因结论",
    "detail": "s", "action": "n", "examples": ["timer_jitter_high"]})"));
  // The all-clear stands last although findings[0] is a suspect: the root cause does not count
  // against it, so it has to be judged on the other findings.
  EXPECT_EQ(findings.back()["area"], "summary");
  EXPECT_EQ(findings.back()["action"], "若客户仍反馈异常，再按 HID 禁用、OpenRGB 禁用、Mock Capture 三个方向隔离。");

  // One suspect finding from an earlier rule keeps the all-clear out.
  findings = build_auto_diag_findings(report_with({{"diagnostics.timer_jitter.samples.p95_ms", 30.0}}));
  EXPECT_TRUE(findings_in_area(findings, "summary").empty());

  const struct {
    Json area;
    Json level;
    // "suspect" takes both a confidence of exactly "high" and an area that can carry blame:
    // capture is suspect with "high" but info with "HIGH", while hid_refresh_probe and a null area
    // stay info even with "high".
    const char* severity;
  } cases[] = {{"hid_refresh_probe", "high", "info"}, {"system_environment", "high", "suspect"},
               {"mode_specific_hid_output", "medium", "info"}, {"capture", "HIGH", "info"},
               {"hid_output", "high", "suspect"}, {"capture", "high", "suspect"}, {nullptr, "high", "info"}};
  for (const auto& c : cases) {
    // The root cause is always the first element here. It is copied out because the list is a
    // temporary that dies at the end of the statement; a reference to the element would dangle.
    const Json root = build_auto_diag_findings(report_with({{"root_cause_summary.likely_area", c.area},
                                                            {"root_cause_summary.confidence", c.level}}))[0];
    EXPECT_EQ(root["area"], "root_cause");
    EXPECT_EQ(root["severity"], c.severity) << c.area.dump() << " " << c.level.dump();
  }

  Json root = build_auto_diag_findings(
      report_with({{"root_cause_summary.evidence", Json({"a", "b", "c", "d", "e", "f", "g", "h"})}}))[0];
  // Eight pieces of evidence are cut to the first six, in their order.
  EXPECT_EQ(root["examples"], Json({"a", "b", "c", "d", "e", "f"}));
  // "no_clear_signal" still gives a root-cause finding; absent evidence becomes an empty list and
  // an absent summary an empty text.
  root = build_auto_diag_findings(report_with({{"root_cause_summary.likely_area", "no_clear_signal"}}))[0];
  EXPECT_EQ(root["examples"], Json::array());
  EXPECT_EQ(root["detail"], "");

  // An empty root-cause record counts as none, so no finding is put in front.
  findings = build_auto_diag_findings(report_with({{"root_cause_summary", Json::object()}}));
  EXPECT_TRUE(findings_in_area(findings, "root_cause").empty());
}

}  // namespace
}  // namespace brilvane
