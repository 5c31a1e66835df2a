// Findings on HID write latency, output trace, the background refresh and live-trace coverage.
#include "diag/analysis/findings/findings_build.h"

#include <gtest/gtest.h>

#include <string>

#include "../report_fixture.h"

namespace brilvane {
namespace {

using test::findings_in_area;
using test::report_with;
using test::with_values;

// The one finding of the write-and-trace chain (area "hid_write" or "trace").
Json write_chain_finding(const Json& report) {
  // Builds once and filters twice, so both areas come from the same run.
  const Json findings = build_auto_diag_findings(report);
  Json chain = findings_in_area(findings, "hid_write");
  for (const Json& finding : findings_in_area(findings, "trace")) chain.push_back(finding);
  // When the chain does not hold exactly one finding the whole array comes back, so none or two
  // cannot pass for a valid finding in the callers' lookups by key.
  return chain.size() == 1 ? chain[0] : Json(chain);
}

// Fills the long sample as a probe that did run. The gap is fixed at 40 ms because the callers
// vary just the mode, trace count, write times and total.
Json stutter_report(const char* mode, int count, double tx02, double tx03, double total) {
  return report_with({{"runtime.main_mode", mode},
                      {"diagnostics.stutter_probe.skipped", false},
                      {"diagnostics.stutter_probe.sample.metrics.ambient_tx02_ms.p95_ms", tx02},
                      {"diagnostics.stutter_probe.sample.metrics.ambient_tx03_ms.p95_ms", tx03},
                      {"diagnostics.stutter_probe.summary.ambient_trace_count", count},
                      {"diagnostics.stutter_probe.summary.ambient_total_p95_ms", total},
                      {"diagnostics.stutter_probe.summary.ambient_gap_p95_ms", 40.0}});
}

// The same numbers are judged by mode. A write time of 14 ms over 8 traces is sustained for
// palette and scene but not for music; a total of 26 ms over 20 traces is sustained for screen and
// music but not for palette or scene. Seven traces are too few even at 50 ms.
TEST(HidWriteFindings, SustainedIssueLimitsByMainMode) {
  const struct {
    const char* mode;
    int count;
    double tx;
    double total;
    bool sustained;
  } cases[] = {
      {"palette", 8, 14.0, 20.0, true}, {"music", 8, 14.0, 20.0, false}, {"screen", 20, 10.0, 26.0, true},
      {"music", 20, 10.0, 26.0, true},  {"scene", 20, 10.0, 26.0, false}, {"palette", 20, 10.0, 26.0, false},
      {"palette", 7, 50.0, 50.0, false}, {" Scene", 8, 14.0, 0.0, true},
  };
  for (const auto& c : cases) {
    // tx03 stays at 12 ms, below the 14 ms that counts for palette and scene, so it cannot tip
    // their cases by itself.
    const Json finding = write_chain_finding(stutter_report(c.mode, c.count, c.tx, 12.0, c.total));
    EXPECT_EQ(finding["severity"], c.sustained ? "suspect" : "normal") << c.mode << " " << c.count << " " << c.total;
  }
  // The long sample is printed with three fixed decimals, so 18.25 becomes 18.250.
  EXPECT_EQ(write_chain_finding(stutter_report("palette", 8, 18.25, 12.0, 20.0))["detail"],
            "长样本 tx02_p95=18.250ms, tx03_p95=12.000ms, total_p95=20.000ms, gap_p95=40.000ms。");
}

// A short live sample with a tx02 p95 of 15 ms is noted as info for scene and palette. For screen,
// music and an empty mode the chain moves on and ends in the trace area.
TEST(HidWriteFindings, ShortSpikeShowsStoredValues) {
  const auto spike = [](const char* mode) {
    return write_chain_finding(report_with({{"runtime.main_mode", mode},
                                            {"diagnostics.live_trace.metrics.ambient_tx02_ms.p95_ms", 15.0},
                                            {"diagnostics.live_trace.metrics.ambient_gap_ms.max_ms", 18.25}}));
  };
  for (const char* mode : {"scene", "palette"}) {
    const Json finding = spike(mode);
    EXPECT_EQ(finding["severity"], "info") << mode;
    // Unlike the long sample, these numbers keep their stored form: 15.0 and 18.25 are not padded,
    // and the tx03 that was never set shows as 0.0.
    EXPECT_EQ(finding["detail"], "短样本 tx02_p95=15.0ms, tx03_p95=0.0ms, gap_max=18.25ms；长样本未达到可疑阈值。");
  }
  for (const char* mode : {"screen", "music", ""}) EXPECT_EQ(spike(mode)["area"], "trace") << mode;

  // Both hold: only the sustained finding.
  Json both = stutter_report("palette", 9, 30.0, 0.0, 0.0);
  // Subscripting creates any level that is still null, so the live spike can be added to the
  // finished long-sample report.
  both["diagnostics"]["live_trace"]["metrics"]["ambient_tx03_ms"]["p95_ms"] = 30.0;
  EXPECT_EQ(write_chain_finding(both)["severity"], "suspect");
}

// Covers what follows once neither a sustained issue nor a spike is found: output that was traced
// is reported first, and without any, the connection state decides title and severity.
TEST(HidWriteFindings, TraceSeenAndConnectionDecideTheRest) {
  // A count on one ambient metric is enough to prove output, and 3.25 ms is too low for a spike.
  Json finding = write_chain_finding(report_with({{"diagnostics.live_trace.metrics.ambient_gap_ms.count", 4},
                                                  {"diagnostics.live_trace.metrics.ambient_tx02_ms.p95_ms", 3.25}}));
  EXPECT_EQ(finding["title"], "本次采到了 HID 输出 trace");
  EXPECT_EQ(finding["detail"], "gap_p95=0ms, tx02_p95=3.25ms, tx03_p95=0.0ms。");

  // Live metrics that are set but count nothing still hide the recent ones.
  const Json zero_live = report_with({{"diagnostics.live_trace.metrics.ambient_gap_ms.count", 0},
                                      {"diagnostics.live_trace.metrics.ambient_gap_ms.avg_ms", 1.0},
                                      {"diagnostics.recent_trace_metrics.ambient_tx03_ms.count", 5},
                                      {"diagnostics.transport_status.hid_primary_connected", true}});
  // Nothing was traced although the controller is connected, so the finding is info with a hint on
  // getting finer timings.
  finding = write_chain_finding(zero_live);
  EXPECT_EQ(finding["area"], "trace");
  EXPECT_EQ(finding["severity"], "info");
  EXPECT_EQ(finding["action"], "如需更细的发送耗时，可临时开启调试控制台或 BRILVANE_TRACE_LOG=1。");

  // A timed-out live trace: the recent log's metrics stand in, and coverage is reported too.
  const Json timed_out = report_with(
      {{"diagnostics.live_trace", Json::parse(R"({"duration_s": 0.0, "line_count": 0, "lines": [], "metrics": {},
                                                  "effective_hz": {}, "timeout": true, "timeout_s": 4.0})")},
       {"diagnostics.recent_trace_metrics.ambient_tx03_ms", Json{{"count", 5}, {"p95_ms", 4.0}}}});
  // This case needs two areas from one build, so it does not go through write_chain_finding. The
  // empty metrics object lets the recent values in, while the line count of 0 raises coverage.
  const Json findings = build_auto_diag_findings(timed_out);
  EXPECT_EQ(findings_in_area(findings, "hid_write")[0]["detail"], "gap_p95=0ms, tx02_p95=0.0ms, tx03_p95=4.0ms。");
  EXPECT_EQ(findings_in_area(findings, "coverage").size(), 1u);

  // Transport status replaced by its time-out fallback: not connected.
  finding = write_chain_finding(report_with({{"diagnostics.transport_status", Json{{"timeout", true}, {"timeout_s", 2.0}}}}));
  EXPECT_EQ(finding["title"], "当前未连接目标 HID，因此没有输出 trace");
  EXPECT_EQ(finding["severity"], "normal");

  // A status that was read and shows no controller: the lights are dark, which is never normal.
  finding = write_chain_finding(report_with({{"diagnostics.transport_status",
                                              Json{{"hid_connected", false}, {"hid_primary_connected", false}}}}));
  EXPECT_EQ(finding["title"], "当前未连接目标 HID，因此没有输出 trace");
  EXPECT_EQ(finding["severity"], "suspect");
  EXPECT_EQ(finding["action"], "先连接灯带控制器，再重新运行自动诊断。");
}

TEST(HidWriteFindings, RefreshProbeAndCoverage) {
  // The line count of 3 marks a live trace that did capture something, leaving the refresh time as
  // the value under test.
  const auto refresh = [](double p95) {
    return findings_in_area(
        build_auto_diag_findings(report_with({{"diagnostics.live_trace.metrics.hid_refresh_ms.p95_ms", p95},
                                              {"diagnostics.live_trace.line_count", 3}})),
        "hid_refresh_probe");
  };
  EXPECT_TRUE(refresh(80.0).empty());
  // The limit of 80 ms is itself allowed, so 80.001 is the first value tried that raises the
  // finding. ASSERT guards the indexing that follows.
  ASSERT_EQ(refresh(80.001).size(), 1u);
  EXPECT_EQ(refresh(80.001)[0]["detail"], "hid_refresh_p95=80.001ms，本次样本显示后台探测耗时较高。");
  EXPECT_EQ(refresh(120.0)[0]["detail"], "hid_refresh_p95=120.0ms，本次样本显示后台探测耗时较高。");

  // A missing, zero or negative line count each means nothing was captured, even though a duration
  // of 2.2 s is recorded. One line is enough to drop the finding, as the last check shows.
  for (const Json& line_count : {Json(), Json(0), Json(-1)}) {
    Json report = report_with({{"diagnostics.live_trace.duration_s", 2.2}});
    if (!line_count.is_null()) report["diagnostics"]["live_trace"]["line_count"] = line_count;
    EXPECT_EQ(findings_in_area(build_auto_diag_findings(report), "coverage").size(), 1u) << line_count.dump();
  }
  EXPECT_TRUE(findings_in_area(build_auto_diag_findings(report_with({{"diagnostics.live_trace.line_count", 1}})), "coverage")
                  .empty());
}

}  // namespace
}  // namespace brilvane
