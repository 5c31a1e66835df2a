// Findings on the stutter probe, the four-mode sweep and the HID branch tests.
#include "diag/analysis/findings/findings_build.h"

#include <gtest/gtest.h>

#include <string>

#include "../report_fixture.h"

namespace brilvane {
namespace {

using test::findings_in_area;
using test::report_with;
using test::with_values;

// Returns the whole array unless there is exactly one match. Comparing the result with
// Json::array() therefore proves that the area has no finding.
Json one_in_area(const Json& report, std::string_view area) {
  const Json matching = findings_in_area(build_auto_diag_findings(report), area);
  return matching.size() == 1 ? matching[0] : Json(matching);
}

// The trace count of 3 is kept low on purpose of the first case, and the gap is fixed at 62.5 ms
// so that the expected texts can quote it. An output rate above 0 is what makes the sample usable.
Json long_sample_report(const char* mode, double hz, double tx02, double total) {
  return report_with({{"runtime.main_mode", mode},
                      {"diagnostics.stutter_probe.skipped", false},
                      {"diagnostics.stutter_probe.sample.metrics.ambient_tx02_ms.p95_ms", tx02},
                      {"diagnostics.stutter_probe.summary.ambient_trace_count", 3},
                      {"diagnostics.stutter_probe.summary.ambient_total_p95_ms", total},
                      {"diagnostics.stutter_probe.summary.ambient_gap_p95_ms", 62.5},
                      {"diagnostics.stutter_probe.summary.ambient_output_hz", hz}});
}

TEST(LongProbeFindings, StutterProbeSeverityFollowsTheWriteLimits) {
  // Too few traces for the sustained HID finding, but the stutter finding judges latency alone.
  EXPECT_EQ(one_in_area(long_sample_report("music", 20.0, 16.0, 0.0), "stutter_probe")["severity"], "suspect");
  // Music tolerates a write time of 14 ms and a total of 23.9 ms, while the next line shows that
  // 14 ms is already suspect for palette. The 16 ms above was enough for music even with a total
  // of 0.
  EXPECT_EQ(one_in_area(long_sample_report("music", 20.0, 14.0, 23.9), "stutter_probe")["severity"], "info");
  EXPECT_EQ(one_in_area(long_sample_report("palette", 20.0, 14.0, 0.0), "stutter_probe")["severity"], "suspect");
  EXPECT_EQ(one_in_area(long_sample_report("palette", 19.87, 0.0, 0.0), "stutter_probe")["detail"],
            "effective_hz=19.87, gap_p95=62.500ms。");
  // The rate is tested before rounding: 0.004 is above zero and gives a finding although it prints
  // as 0.00. The exact 0.0 below gives none.
  EXPECT_EQ(one_in_area(long_sample_report("music", 0.004, 0.0, 0.0), "stutter_probe")["detail"],
            "effective_hz=0.00, gap_p95=62.500ms。");
  // No output rate means no output was measured, so even latencies of 50 ms are not judged.
  EXPECT_EQ(one_in_area(long_sample_report("music", 0.0, 50.0, 50.0), "stutter_probe"), Json::array());
  // The skipped flag outranks the figures: the summary still holds slow values, but a probe that
  // did not run is not reported.
  EXPECT_EQ(one_in_area(with_values(long_sample_report("music", 20.0, 50.0, 50.0),
                                    {{"diagnostics.stutter_probe.skipped", true},
                                     {"diagnostics.stutter_probe.reason", "timeout"}}),
                        "stutter_probe"),
            Json::array());
}

// A null risk leaves risk_level out, which the report then shows as normal. The trace count of 4
// marks the mode as measured; a caller that wants an unmeasured mode sets it to 0 afterwards.
Json sweep_summary(const char* risk, double total, double tx, double hz) {
  Json summary = {{"ambient_trace_count", 4}, {"ambient_total_p95_ms", total}, {"ambient_output_hz", hz},
                  {"ambient_tx_p95_ms", tx}};
  if (risk) summary["risk_level"] = risk;
  return summary;
}

// The detail holds one line for each known mode that has a summary, and the action depends on the
// comparison block.
TEST(LongProbeFindings, ModeSweepLinesAndAction) {
  // A sweep that ran without storing any mode still gives a finding, with a placeholder detail and
  // no elevated modes named in the action.
  Json finding = one_in_area(report_with({{"diagnostics.mode_sweep.skipped", false}}), "mode_sweep");
  EXPECT_EQ(finding["severity"], "info");
  EXPECT_EQ(finding["detail"], "未采到可用模式样本。");
  EXPECT_EQ(finding["action"], "用于对比同一设备在 screen/music/palette/scene 下的 HID 输出耗时差异；偏高模式=无。");

  // Scene is set before screen but printed after it, so the order is the report's own and not that
  // of the data. The unknown mode "extra" is dropped. Values are rounded to one decimal, as 19.996
  // to 20.0.
  finding = one_in_area(report_with({{"diagnostics.mode_sweep.skipped", false},
                                     {"diagnostics.mode_sweep.modes.scene.summary", sweep_summary("high", 64.0, 9.5, 9.8)},
                                     {"diagnostics.mode_sweep.modes.extra.summary", sweep_summary("high", 1.0, 1.0, 1.0)},
                                     {"diagnostics.mode_sweep.modes.screen.summary", sweep_summary(nullptr, 19.996, 5.0, 30.0)},
                                     {"diagnostics.mode_sweep.comparison.elevated_modes", Json({"scene"})}}),
                        "mode_sweep");
  EXPECT_EQ(finding["detail"],
            "screen: normal total_p95=20.0ms tx_p95=5.0ms hz=30.0；scene: high total_p95=64.0ms tx_p95=9.5ms hz=9.8");
  EXPECT_EQ(finding["action"], "用于对比同一设备在 screen/music/palette/scene 下的 HID 输出耗时差异；偏高模式=scene。");

  // With mode_specific set, the action switches to the text that takes screen as the baseline, and
  // the names come from slow_modes. Scene is named there although it has no summary in the detail.
  finding = one_in_area(report_with({{"diagnostics.mode_sweep.skipped", false},
                                     {"diagnostics.mode_sweep.modes.music.summary", sweep_summary("elevated", 31.24, 12.0, 19.8)},
                                     {"diagnostics.mode_sweep.comparison.mode_specific", true},
                                     {"diagnostics.mode_sweep.comparison.slow_modes", Json({"music", "scene"})}}),
                        "mode_sweep");
  EXPECT_EQ(finding["detail"], "music: elevated total_p95=31.2ms tx_p95=12.0ms hz=19.8");
  EXPECT_EQ(finding["action"],
            "screen 可作为相对基线，高风险模式=music, scene；若客户在这些模式复现卡顿，优先查模式发送节奏或设备端模式处理。");

  // A sample that caught no frame of its mode measured nothing: it is never reported as normal.
  Json unmeasured = sweep_summary("normal", 0.0, 0.0, 0.0);
  // The stored risk level stays "normal" to show that the trace count of 0 overrides it.
  unmeasured["ambient_trace_count"] = 0;
  finding = one_in_area(report_with({{"diagnostics.mode_sweep.skipped", false},
                                     {"diagnostics.mode_sweep.modes.screen.summary", sweep_summary("normal", 7.46, 3.6, 29.9)},
                                     {"diagnostics.mode_sweep.modes.palette.summary", unmeasured}}),
                        "mode_sweep");
  EXPECT_EQ(finding["detail"],
            "screen: normal total_p95=7.5ms tx_p95=3.6ms hz=29.9；palette: 未测到（样本中没有该模式的 HID 输出）");

  // An absent sweep and a skipped one are treated alike, even when the skipped one carries a
  // reason and an empty modes object.
  for (const Json& not_run : {Json(), Json{{"skipped", true}, {"reason", "timeout"}, {"modes", Json::object()}}}) {
    EXPECT_EQ(one_in_area(report_with({{"diagnostics.mode_sweep", not_run}}), "mode_sweep"), Json::array());
  }
}

// Both caps are always written, and a cap of 0 stands for none: the expected lines show target_cap
// and observed_cap just for the test that has them above 0.
Json branch_summary(double total, double tx, double hz, double cap, double observed) {
  return {{"ambient_trace_count", 5}, {"ambient_total_p95_ms", total}, {"ambient_output_hz", hz},
          {"ambient_tx_p95_ms", tx},  {"target_fps_cap", cap},         {"observed_fps_cap", observed}};
}

// Two tests with figures and two that were skipped. The skipped ones have no summary and must
// leave no line in the detail.
Json branch_report(Json conclusion) {
  Json report = report_with({{"diagnostics.hid_branch_tests.skipped", false},
                             {"diagnostics.hid_branch_tests.tests.baseline_current.summary",
                              branch_summary(30.8, 18.9, 12.1, 0.0, 0.0)},
                             {"diagnostics.hid_branch_tests.tests.no_hid_refresh.summary",
                              branch_summary(29.0, 18.0, 12.5, 0.0, 0.0)},
                             {"diagnostics.hid_branch_tests.tests.reduced_rate",
                              Json{{"skipped", true}, {"reason", "current_rate_already_at_lowest_candidate"}}},
                             {"diagnostics.hid_branch_tests.tests.low_rate",
                              Json{{"skipped", true}, {"reason", "no_lower_rate_candidate_after_reduced_test"}}}});
  // A null conclusion leaves the key unset, so the finding has to fall back to its default title
  // and action.
  if (!conclusion.is_null()) report["diagnostics"]["hid_branch_tests"]["conclusion"] = std::move(conclusion);
  return report;
}

// Cause picks the title, and cause with confidence picks the severity. Only the exact lower-case
// "high" gives suspect, so "High" stays info.
TEST(LongProbeFindings, BranchTestSeverityAndTitle) {
  const struct {
    const char* cause;
    const char* confidence;
    const char* severity;
    const char* title;
  } cases[] = {
      {"send_rate_pressure", "high", "suspect", "分支诊断：发送频率压力"},
      {"send_rate_pressure", "medium", "info", "分支诊断：发送频率压力"},
      {"send_rate_pressure", "High", "info", "分支诊断：发送频率压力"},
      {"inconclusive", "high", "info", "分支诊断：未形成单一结论"},
      {"no_hid_trace", "low", "info", "分支诊断：未采到 HID 输出"},
      {"device_write_latency", "high", "suspect", "分支诊断：设备写入响应慢"},
      {"hid_refresh_interference", "medium", "info", "分支诊断：后台 HID 补扫影响输出"},
      {"send_rate_pressure_strong", "high", "suspect", "分支诊断：默认刷新率过高"},
      {"already_low_compat_still_slow", "high", "suspect", "分支诊断：低频兼容模式下仍偏慢"},
      {"rate_limit_not_applied", "medium", "info", "分支诊断：软件限频未生效"},
      {"something_new", "medium", "info", "分支诊断已完成"},
  };
  // An inconclusive result stays info even at high confidence, since it names nothing to blame,
  // and a cause without a known title gets the general one.
  for (const auto& c : cases) {
    const Json finding =
        one_in_area(branch_report(Json{{"likely_cause", c.cause}, {"confidence", c.confidence}, {"detail", "d"}}),
                    "hid_branch_tests");
    EXPECT_EQ(finding["severity"], c.severity) << c.cause << " " << c.confidence;
    EXPECT_EQ(finding["title"], c.title) << c.cause;
  }
}

TEST(LongProbeFindings, BranchTestDetailAndAction) {
  // Without a conclusion the detail consists of the test lines alone, joined by the full-width
  // semicolon, with baseline_current first.
  Json finding = one_in_area(branch_report(nullptr), "hid_branch_tests");
  EXPECT_EQ(finding["severity"], "info");
  EXPECT_EQ(finding["title"], "分支诊断已完成");
  EXPECT_EQ(finding["detail"],
            "baseline_current: total_p95=30.8ms tx_p95=18.9ms hz=12.1；no_hid_refresh: total_p95=29.0ms tx_p95=18.0ms hz=12.5");
  EXPECT_EQ(finding["action"], "分支样本用于自动判断下一步，无需客户手动设置诊断开关。");

  // The conclusion's own detail goes in front of the test lines, and its next_action replaces the
  // default action.
  Json report = branch_report(Json{{"likely_cause", "send_rate_pressure"}, {"confidence", "high"},
                                   {"detail", "降低发送频率后 HID 总耗时或估算负载明显下降。"},
                                   {"next_action", "运行时应自动进入 USB 兼容模式：降频、只保留最新帧、丢弃过期帧。"}});
  // Replaces the skipped entry with one that ran, so a third line appears. The caps are printed
  // without a needless fraction: 20.0 as 20, but 19.5 in full.
  report["diagnostics"]["hid_branch_tests"]["tests"]["reduced_rate"] = {{"label", "reduced_rate"},
                                                                        {"summary", branch_summary(18.2, 7.5, 19.6, 20.0, 19.5)}};
  finding = one_in_area(report, "hid_branch_tests");
  EXPECT_EQ(finding["detail"],
            "降低发送频率后 HID 总耗时或估算负载明显下降。；baseline_current: total_p95=30.8ms tx_p95=18.9ms hz=12.1；"
            "no_hid_refresh: total_p95=29.0ms tx_p95=18.0ms hz=12.5；"
            "reduced_rate: total_p95=18.2ms tx_p95=7.5ms hz=19.6 target_cap=20 observed_cap=19.5");
  EXPECT_EQ(finding["action"], "运行时应自动进入 USB 兼容模式：降频、只保留最新帧、丢弃过期帧。");

  // Leading and trailing separators go; a detail ending in one loses it as well.
  report = report_with({{"diagnostics.hid_branch_tests.skipped", false},
                        {"diagnostics.hid_branch_tests.conclusion.detail", "；；结论；"}});
  // No tests are set here, so the detail comes from the conclusion alone and the trimming of both
  // ends shows up undisturbed.
  EXPECT_EQ(one_in_area(report, "hid_branch_tests")["detail"], "结论");
  report = report_with({{"diagnostics.hid_branch_tests.skipped", false},
                        {"diagnostics.hid_branch_tests.conclusion.likely_cause", "inconclusive"}});
  // Neither a detail nor a test line exists, yet the finding is still raised; its detail is an
  // empty string rather than a missing key.
  EXPECT_EQ(one_in_area(report, "hid_branch_tests")["detail"], "");

  // As with the sweep, no data and a skipped run both give no finding at all, whatever reason is
  // stored.
  for (const Json& not_run : {Json(), Json{{"skipped", true}, {"reason", "controller_not_running"}, {"tests", Json::object()}}}) {
    EXPECT_EQ(one_in_area(report_with({{"diagnostics.hid_branch_tests", not_run}}), "hid_branch_tests"), Json::array());
  }
}

}  // namespace
}  // namespace brilvane
