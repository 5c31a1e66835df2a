// Findings on the timer, the capture benchmark, HID enumeration, identify order and the HID
// candidate filter.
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
using test::set_at_path;
using test::with_values;
using Areas = std::vector<std::string>;

// Gives back the finding only when the area holds exactly one; none or several become a null Json,
// which equals no expected string, so a missing finding and a repeated one both fail the caller's
// check.
Json only(const Json& report, std::string_view area) {
  const Json matching = findings_in_area(build_auto_diag_findings(report), area);
  return matching.size() == 1 ? matching[0] : Json();
}

// Reads missing numbers as 0 and still reports five areas. The vector comparison fixes their order
// as well, which is why findings[0] and findings[1] can be addressed by position below. Capture
// and identify findings are absent because they need data of their own.
TEST(DeviceFindings, EmptyReport) {
  const Json findings = build_auto_diag_findings(Json::object());
  EXPECT_EQ(areas_of(findings), (Areas{"system_timer", "hid", "trace", "coverage", "summary"}));
  // Compares the whole object, so an added or missing key fails as surely as a changed text.
  EXPECT_EQ(findings[0], Json::parse(R"({"severity": "normal", "area": "system_timer", "title": "系统计时器正常",
    "detail": "timer p95=0ms, max=0ms。", "action": ""})"));
  EXPECT_EQ(findings[1], Json::parse(R"({"severity": "normal", "area": "hid", "title": "HID 枚举耗时正常",
    "detail": "HID enumerate p95=0ms。", "action": ""})"));
}

TEST(DeviceFindings, TimerThresholds) {
  // The inputs are Json rather than double so that a case can pass a string or null. The string
  // "20" is read as the number 20 and exceeds 16; a null p95 does not count as slow.
  const struct {
    Json p95;
    Json max;
    const char* severity;
  } cases[] = {{16.0, 50.0, "normal"}, {16.001, 50.0, "suspect"}, {2.0, 50.001, "suspect"},
               {"20", 1.0, "suspect"}, {nullptr, 3.0, "normal"}};
  for (const auto& c : cases) {
    const Json finding = only(report_with({{"diagnostics.timer_jitter.samples.p95_ms", c.p95},
                                           {"diagnostics.timer_jitter.samples.max_ms", c.max}}),
                              "system_timer");
    EXPECT_EQ(finding["severity"], c.severity) << c.p95.dump();
  }
  EXPECT_EQ(only(report_with({{"diagnostics.timer_jitter.samples.p95_ms", 4.512},
                              {"diagnostics.timer_jitter.samples.max_ms", 21.007}}),
                 "system_timer")["detail"],
            "timer p95=4.512ms, max=21.007ms。");
  // A key that is present but null prints as None, whereas the max that is not set falls back to
  // 0. The two cases must stay distinct in the text.
  EXPECT_EQ(only(report_with({{"diagnostics.timer_jitter.samples.p95_ms", nullptr}}), "system_timer")["detail"],
            "timer p95=Nonems, max=0ms。");
  // Text that does not parse as a number ends the whole build, unlike "20" above.
  EXPECT_THROW(build_auto_diag_findings(report_with({{"diagnostics.timer_jitter.samples.p95_ms", "abc"}})),
               std::invalid_argument);
}

// Severity depends on three inputs together: whether the main mode captures the screen, whether
// the source in use is among the slow backends, and whether the running capture average is slow
// too.
TEST(DeviceFindings, CaptureBenchmarkByMainMode) {
  // One backend of each kind: dxgi is slow by its p95, auto is fast, and gdi has no latency at all
  // but counts as slow because it timed out. Hence each list of slow backends below reads "dxgi,
  // gdi".
  const Json slow = {{"dxgi", {{"latency", {{"p95_ms", 40.0}}}}}, {"auto", {{"latency", {{"p95_ms", 2.0}}}}},
                     {"gdi", {{"timeout", true}}}};
  // A null mode leaves runtime.main_mode unset here, and an average of 0 leaves the live capture
  // metric out, so that the benchmark stands without a second measurement.
  const auto capture = [](Json mode, const Json& benchmark, const char* source_in_use = "auto",
                           double output_capture_avg_ms = 0.0) {
    Json report = report_with({{"diagnostics.capture_benchmark", benchmark}, {"runtime.capture_source", source_in_use}});
    if (!mode.is_null()) set_at_path(report, "runtime.main_mode", mode);
    if (output_capture_avg_ms > 0.0) {
      set_at_path(report, "diagnostics.live_trace.metrics.capture_ms", {{"count", 40}, {"avg_ms", output_capture_avg_ms}});
    }
    return only(report, "capture");
  };
  // The padded, capitalised mode must still match "screen". Source dxgi is slow in the benchmark
  // and the running average of 40 ms agrees, and these two signs together make the finding
  // suspect.
  Json finding = capture(" Screen ", slow, "dxgi", 40.0);
  EXPECT_EQ(finding["severity"], "suspect");
  EXPECT_EQ(finding["detail"],
            "当前处于同屏相关模式，当前采集源=dxgi，benchmark 偏慢，运行中采集 avg=40.000ms；偏慢后端: dxgi, gdi。");
  // The benchmark alone is one short sample: noted, not blamed.
  finding = capture(" Screen ", slow, "dxgi");
  EXPECT_EQ(finding["severity"], "info");
  EXPECT_EQ(finding["title"], "当前采集源 benchmark 偏慢，但不足以判定");
  EXPECT_EQ(finding["detail"], "当前采集源=dxgi，benchmark 偏慢；偏慢后端: dxgi, gdi；其他测量未见偏慢，"
                               "单次 benchmark 不足以判定采集拖慢灯效。");
  // Here a running average exists but is not slow, so the text quotes 9.582ms as evidence against
  // blaming capture.
  EXPECT_EQ(capture(" Screen ", slow, "dxgi", 9.582)["detail"],
            "当前采集源=dxgi，benchmark 偏慢；偏慢后端: dxgi, gdi；运行中采集 avg=9.582ms，并不偏慢，"
            "单次 benchmark 不足以判定采集拖慢灯效。");
  finding = capture(" Screen ", slow);
  EXPECT_EQ(finding["severity"], "info") << "the source in use is fast";
  EXPECT_EQ(finding["detail"], "当前采集源=auto；偏慢后端: dxgi, gdi；当前采集源未偏慢，不影响灯效。");
  EXPECT_EQ(finding["action"], "");
  // The mode is weighed before the source: dxgi is in use and slow, yet music mode normally
  // captures nothing, so the result stays info.
  finding = capture("music", slow, "dxgi");
  EXPECT_EQ(finding["severity"], "info");
  EXPECT_EQ(finding["detail"], "当前模式是 music，运行中通常不抓屏；偏慢后端 dxgi, gdi 不等于当前鼠标异常。");
  EXPECT_EQ(capture(nullptr, slow)["detail"], "当前模式是 unknown，运行中通常不抓屏；偏慢后端 dxgi, gdi 不等于当前鼠标异常。");
  EXPECT_EQ(capture("screen", Json{{"auto", {{"latency", {{"p95_ms", 2.0}}}}}})["title"], "采集 benchmark 未见明显异常");
  // A null benchmark and an empty one both mean that nothing was measured, and neither may produce
  // a finding, not even a normal one.
  for (const Json& none : {Json(), Json::object()}) {
    EXPECT_TRUE(findings_in_area(build_auto_diag_findings(report_with({{"diagnostics.capture_benchmark", none}})), "capture")
                    .empty());
  }
}

// An enumeration p95 of exactly 100 ms is still normal and 100.5 is suspect. The visibility gap is
// a separate finding with its own area, built from the counts of the last scan.
TEST(DeviceFindings, EnumerationTimeAndVisibilityGap) {
  EXPECT_EQ(only(report_with({{"diagnostics.hid_enumeration.enumerate_latency.p95_ms", 100.0}}), "hid")["severity"], "normal");
  const Json slow = only(report_with({{"diagnostics.hid_enumeration.enumerate_latency.p95_ms", 100.5}}), "hid");
  EXPECT_EQ(slow["severity"], "suspect");
  EXPECT_EQ(slow["detail"], "HID enumerate p95=100.5ms。");

  // A null filtered count means the key is not written at all. The whole array is returned because
  // some calls expect no finding.
  const auto gap = [](Json enumerated, Json filtered) {
    Json report = report_with({{"diagnostics.hid_enumeration.last_scan_info.enumerated", enumerated}});
    if (!filtered.is_null()) set_at_path(report, "diagnostics.hid_enumeration.last_scan_info.filtered", filtered);
    return findings_in_area(build_auto_diag_findings(report), "hid_visibility_gap");
  };
  // ASSERT rather than EXPECT, since the next line indexes element 0 and must not run on an empty
  // array.
  ASSERT_EQ(gap(4, 0).size(), 1u);
  EXPECT_EQ(gap(4, 0)[0]["detail"], "枚举到 4 个 HID，但当前规则下可疑候选为 0。");
  // A missing filtered count is treated like 0, so four enumerated devices still raise the gap.
  EXPECT_EQ(gap(4, nullptr).size(), 1u);
  EXPECT_TRUE(gap(4, 2).empty());
  // With nothing enumerated there is nothing to hide, so a filtered count of 0 is no gap.
  EXPECT_TRUE(gap(0, 0).empty());
}

// Passing nullptr as the product leaves product_string out of the item, which is how the test for
// a nameless first candidate is made.
Json candidate(Json confidence, const char* category, Json product = "Brilvane RGB") {
  Json item = {{"manufacturer_string", "Brilvane"}, {"usage_page", 65280}, {"confidence", confidence},
               {"priority", 0}, {"category", category}, {"reasons", Json::array()}};
  if (!product.is_null()) item["product_string"] = product;
  return item;
}

Json identify_report(Json ordered) { return report_with({{"diagnostics.identify_candidate_summary.ordered", ordered}}); }

// Two things are read from the ordered list: how many candidates have high confidence, and which
// one stands first. Without a confident candidate, the risky categories near the front decide
// whether there is a finding.
TEST(DeviceFindings, IdentifyOrder) {
  Json finding = only(identify_report({candidate(100, "brilvane_hid"), candidate(0, "receiver_like")}), "identify_order");
  EXPECT_EQ(finding["severity"], "normal");
  EXPECT_EQ(finding["detail"], "优先识别候选数=1，首位候选=Brilvane RGB。");

  // Of the confidences 80, 75 and 74 two are counted, so 75 is still high enough and 74 is not.
  finding = only(identify_report({candidate(80, "brilvane_hid", "First"), candidate(75, "brilvane_hid", "Second"),
                                  candidate(74, "other")}),
                 "identify_order");
  EXPECT_EQ(finding["detail"], "优先识别候选数=2，首位候选=First。");
  // A candidate without a product name leaves the text blank after the equals sign; the
  // manufacturer string is not used in its place.
  EXPECT_EQ(only(identify_report({candidate(100, "brilvane_hid", nullptr)}), "identify_order")["detail"],
            "优先识别候选数=1，首位候选=。");

  // Neither candidate is confident enough and a receiver leads the list, so the finding is info
  // rather than normal.
  finding = only(identify_report({candidate(74, "receiver_like"), candidate(0, "rejected_hid")}), "identify_order");
  EXPECT_EQ(finding["severity"], "info");
  EXPECT_EQ(finding["title"], "当前高置信度 HID 候选不足");

  // A risky category in third place raises no identify finding.
  EXPECT_TRUE(findings_in_area(build_auto_diag_findings(identify_report(
                                   {candidate(0, "other"), candidate(0, "other"), candidate(0, "video_like")})),
                               "identify_order")
                  .empty());
  EXPECT_TRUE(findings_in_area(build_auto_diag_findings(identify_report(Json::array())), "identify_order").empty());
}

// Ids, usage page and category are the same in each row, so the product and maker texts alone make
// one row risky and another not.
Json scan_row(const char* product, const char* maker) {
  return {{"vendor_id", 6790}, {"product_id", 8455}, {"usage_page", 65280}, {"product_string", product},
          {"manufacturer_string", maker}, {"category", "other"}};
}

// A risky row in the scan is necessary but not sufficient. The second sign may be a slow HID
// refresh, a transport failure or a risky identify candidate, and each is tried here by itself.
TEST(DeviceFindings, CandidateFilterNeedsARiskyRowAndASecondSign) {
  const Json receiver = Json::array({scan_row("USB Receiver", "Logitech"), scan_row("Brilvane RGB", "Brilvane")});
  // Lays the second sign over a report that already has the matched rows, so each call differs
  // from the others in that one value.
  const auto filter = [](const Json& matched, test::PathValues extra) {
    const Json report = with_values(report_with({{"diagnostics.hid_enumeration.last_scan_info.matched", matched}}), extra);
    return findings_in_area(build_auto_diag_findings(report), "hid_filter");
  };
  // A refresh p95 of 80.0 is not yet slow; 80.5 on the next line is.
  EXPECT_TRUE(filter(receiver, {{"diagnostics.live_trace.metrics.hid_refresh_ms.p95_ms", 80.0}}).empty());
  EXPECT_EQ(filter(receiver, {{"diagnostics.live_trace.metrics.hid_refresh_ms.p95_ms", 80.5}}).size(), 1u);
  EXPECT_EQ(filter(receiver, {{"diagnostics.transport_status.failed", 1}}).size(), 1u);
  // The third identify candidate raises no identify finding but still counts here.
  EXPECT_EQ(filter(receiver, {{"diagnostics.identify_candidate_summary.ordered",
                               Json::array({candidate(0, "other"), candidate(0, "other"), candidate(0, "video_like")})}})
                .size(),
            1u);
  // Recent metrics stand in when the live sample has none.
  EXPECT_EQ(filter(receiver, {{"diagnostics.recent_trace_metrics.hid_refresh_ms.p95_ms", 90.0}}).size(), 1u);
  // A single live count on an unrelated metric is enough to make the live sample the source. The
  // recent p95 of 90 is then ignored, and without it no second sign is left.
  EXPECT_TRUE(filter(receiver, {{"diagnostics.live_trace.metrics.capture_ms.count", 1},
                                {"diagnostics.recent_trace_metrics.hid_refresh_ms.p95_ms", 90.0}})
                  .empty());
  // The reverse case: three transport failures raise nothing when the scan shows no risky row.
  EXPECT_TRUE(filter(Json::array({scan_row("Brilvane RGB", "Brilvane")}), {{"diagnostics.transport_status.failed", 3}}).empty());

  const Json finding = filter(receiver, {{"diagnostics.transport_status.failed", 1}})[0];
  // The examples name the risky row alone; the Brilvane row in the same scan is left out.
  EXPECT_EQ(finding["examples"], Json({"USB Receiver / Logitech"}));
  EXPECT_EQ(finding["detail"], "诊断发现程序会看到一些鼠标/键盘/视频/主板控制器类 HID 候选；这不代表客户电脑异常。");
}

// Each example joins product and maker with " / ". When one side is empty the separator goes, and
// so does the slash that ends "Aura/".
TEST(DeviceFindings, CandidateFilterExamples) {
  Json matched = Json::array({scan_row("", "Logitech"), scan_row("Aura/", ""), scan_row("Laura Lamp", "Home"),
                              scan_row("Mouse", "A"), scan_row("Keyboard", "B")});
  // Makes ten rows in all while the expected list has eight: the five above, then three receivers.
  // The list is cut at eight in scan order, and equal rows are not merged.
  for (int i = 0; i < 5; ++i) matched.push_back(scan_row("USB Receiver", "Logitech"));
  Json report = report_with({{"diagnostics.hid_enumeration.last_scan_info.matched", matched},
                             {"diagnostics.transport_status.failed", 1}});
  EXPECT_EQ(findings_in_area(build_auto_diag_findings(report), "hid_filter")[0]["examples"],
            Json({"Logitech", "Aura", "Laura Lamp / Home", "Mouse / A", "Keyboard / B", "USB Receiver / Logitech",
                  "USB Receiver / Logitech", "USB Receiver / Logitech"}));
}

// The expected keys are not in alphabetical order, so this also relies on Json keeping insertion
// order, with examples coming last, after action.
TEST(DeviceFindings, OnlyFilterAndRootCauseFindingsCarryExamples) {
  // The video row with one failed transport call supplies both signs for the filter finding, and
  // likely_area supplies the input for the root cause.
  Json report = report_with({{"diagnostics.hid_enumeration.last_scan_info.matched", Json::array({scan_row("USB Video", "")})},
                             {"diagnostics.transport_status.failed", 1},
                             {"root_cause_summary.likely_area", "no_clear_signal"}});
  for (const Json& finding : build_auto_diag_findings(report)) {
    std::vector<std::string> keys;
    for (const auto& item : finding.items()) keys.push_back(item.key());
    const std::string area = finding["area"];
    Areas expected{"severity", "area", "title", "detail", "action"};
    if (area == "hid_filter" || area == "root_cause") expected.push_back("examples");
    EXPECT_EQ(keys, expected) << area;
  }
}

// A container of the wrong kind is an error, not missing data: an array in place of an object, a
// number in place of a candidate, a string in place of the row list. Each throws, and no partial
// list of findings comes back.
TEST(DeviceFindings, ValueOfTheWrongKindEndsTheBuild) {
  EXPECT_THROW(build_auto_diag_findings(report_with({{"diagnostics", Json::array({1})}})), std::invalid_argument);
  EXPECT_THROW(build_auto_diag_findings(report_with({{"diagnostics.identify_candidate_summary.ordered", Json::array({1})}})),
               std::invalid_argument);
  EXPECT_THROW(build_auto_diag_findings(report_with({{"diagnostics.hid_enumeration.last_scan_info.matched", "rows"}})),
               std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
