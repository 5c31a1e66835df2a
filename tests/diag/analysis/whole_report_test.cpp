// The whole analysis over complete reports of typical runs: a healthy machine, slow screen capture,
// stalling HID writes, a missing controller, and a run whose probes ran out of time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../report_fixture.h"
#include "diag/analysis/report_analysis.h"

namespace brilvane {
namespace {

using test::load_report_fixture;
using Graded = std::pair<std::string, std::string>;  // severity, area

// The two confidences are separate: `root_cause_confidence` belongs to the verdict, while `grade`
// rates how much the whole report covers. The timeouts run shows the difference, with medium for
// the verdict and low for the report. Findings and recommendations are complete lists in their
// expected order.
struct WholeReport {
  const char* fixture;
  const char* likely_area;
  const char* root_cause_confidence;
  const char* grade;
  std::vector<Graded> findings;
  std::vector<std::string> recommendations;
};

// Order and repeated areas are kept, so the comparison also catches a finding that moves or
// appears twice. Each finding must have both keys: reading an absent key from a const Json object
// is undefined.
std::vector<Graded> graded(const Json& findings) {
  std::vector<Graded> out;
  for (const Json& finding : findings) out.emplace_back(finding["severity"], finding["area"]);
  return out;
}

// The two lists of an entry depend on each other: each finding that is not normal gives one
// recommendation line, in the same order. The healthy run has 15 findings, 8 of them normal, and
// so 7 lines. A new or regraded finding therefore usually means changing both lists. The root
// cause is the first finding in each run, as info when there is no clear signal and as suspect
// otherwise. The closing "summary" finding appears only in the two runs without a suspect finding.
const std::vector<WholeReport>& whole_reports() {
  static const std::vector<WholeReport> reports = {
      {"healthy", "no_clear_signal", "medium", "high",
       {{"info", "root_cause"}, {"normal", "system_timer"}, {"normal", "capture"}, {"normal", "hid"},
        {"normal", "identify_order"}, {"normal", "hid_write"}, {"info", "stutter_probe"}, {"info", "mode_sweep"},
        {"info", "hid_branch_tests"}, {"normal", "isolation_hid"}, {"info", "isolation_primary_only"},
        {"info", "isolation_mock_capture"}, {"normal", "isolation_hid"}, {"info", "isolation_mock_capture"},
        {"normal", "summary"}},
       {"[提示] 自动归因结论：让客户在问题真正出现时立刻跑一次自动诊断，会比空闲状态更有区分度。",
        "[提示] 长样本卡顿探针已完成：这项样本更适合判断偶发卡顿，不要只看 2 秒短样本。",
        "[提示] 四模式顺序诊断已完成：用于对比同一设备在 screen/music/palette/scene 下的 HID 输出耗时差异；偏高模式=无。",
        "[提示] 分支诊断：未形成单一结论：保留慢写告警和自适应降频，继续收集客户复现时长样本。",
        "[提示] 主 HID 单独输出测试完成：若客户问题只在多设备同时输出时出现，这项测试更有区分度。",
        "[提示] Mock Capture 隔离测试完成：同屏模式客户机优先比较 baseline 与 mock_capture 的差异。",
        "[提示] Mock Capture 隔离测试完成：若客户是同屏模式异常，重点比较 baseline 与 mock_capture 的差异。"}},
      {"slow_capture", "capture", "high", "high",
       {{"suspect", "root_cause"}, {"normal", "system_timer"}, {"suspect", "capture"}, {"normal", "hid"},
        {"normal", "identify_order"}, {"normal", "hid_write"}, {"info", "stutter_probe"}, {"info", "mode_sweep"},
        {"info", "hid_branch_tests"}, {"normal", "isolation_hid"}, {"info", "isolation_primary_only"},
        {"info", "isolation_mock_capture"}, {"normal", "isolation_hid"}, {"info", "isolation_mock_capture"}},
       {"[可疑] 自动归因结论：优先让客户在采集源里换用未偏慢的 X11 后端复测（wgc=X11 GetImage, gdi=X11 "
        "GetImage）；再对比 mock_capture 与 baseline。",
        "[可疑] 同屏采集后端可能偏慢：让客户在采集源里换用未偏慢的 X11 后端复测（wgc=X11 GetImage, gdi=X11 "
        "GetImage）；若仍卡，再用 Mock Capture 诊断开关隔离。",
        "[提示] 长样本卡顿探针已完成：这项样本更适合判断偶发卡顿，不要只看 2 秒短样本。",
        "[提示] 四模式顺序诊断已完成：用于对比同一设备在 screen/music/palette/scene 下的 HID 输出耗时差异；偏高模式=无。",
        "[提示] 分支诊断：未形成单一结论：保留慢写告警和自适应降频，继续收集客户复现时长样本。",
        "[提示] 主 HID 单独输出测试完成：若客户问题只在多设备同时输出时出现，这项测试更有区分度。",
        "[提示] Mock Capture 隔离测试完成：同屏模式客户机优先比较 baseline 与 mock_capture 的差异。",
        "[提示] Mock Capture 隔离测试完成：若客户是同屏模式异常，重点比较 baseline 与 mock_capture 的差异。"}},
      {"hid_write_stalls", "hid_output", "high", "high",
       {{"suspect", "root_cause"}, {"normal", "system_timer"}, {"normal", "capture"}, {"normal", "hid"},
        {"normal", "identify_order"}, {"suspect", "hid_write"}, {"suspect", "stutter_probe"}, {"info", "mode_sweep"},
        {"suspect", "hid_branch_tests"}, {"normal", "isolation_hid"}, {"info", "isolation_primary_only"},
        {"normal", "isolation_hid"}, {"info", "logging"}},
       {"[可疑] 自动归因结论：运行时应自动进入 USB 兼容模式：降频、只保留最新帧、丢弃过期帧。",
        "[可疑] HID 写入链路疑似阻塞：自动诊断已内置 HID 输出禁用隔离样本；若禁用样本 trace 消失，可直接按 HID "
        "输出链路处理，客户无需设置环境变量。",
        "[可疑] 长样本卡顿探针已完成：这项样本更适合判断偶发卡顿，不要只看 2 秒短样本。",
        "[提示] 四模式顺序诊断已完成：用于对比同一设备在 screen/music/palette/scene 下的 HID "
        "输出耗时差异；偏高模式=screen, music, palette, scene。",
        "[可疑] 分支诊断：发送频率压力：运行时应自动进入 USB 兼容模式：降频、只保留最新帧、丢弃过期帧。",
        "[提示] 主 HID 单独输出测试完成：若客户问题只在多设备同时输出时出现，这项测试更有区分度。",
        "[提示] 调试输出开启：客户复现鼠标卡顿时建议关闭后再对比一次。"}},
      // The output checks ran but measured nothing without a controller: a middling grade.
      {"missing_controller", "hid_not_connected", "high", "medium",
       {{"suspect", "root_cause"}, {"normal", "system_timer"}, {"normal", "capture"}, {"normal", "hid"},
        {"info", "identify_order"}, {"info", "hid_filter"}, {"suspect", "trace"}, {"suspect", "hid_refresh_probe"},
        {"info", "mode_sweep"}, {"info", "hid_branch_tests"}},
       {"[可疑] 自动归因结论：先连接灯带控制器（检查 USB 线、换一个 USB 口），确认窗口显示已连接后再运行自动诊断。",
        "[提示] 当前高置信度 HID 候选不足：如果客户复现异常，优先看 isolation_tests 和 identify_candidate_summary。",
        "[提示] HID 候选范围偏宽：代码侧应进一步收窄自动识别范围，避免探测无关接收器。",
        "[可疑] 当前未连接目标 HID，因此没有输出 trace：先连接灯带控制器，再重新运行自动诊断。",
        "[可疑] 未连接状态下的 HID 探测偏慢：优先避免默认自动识别低置信度 receiver/video/AURA 候选，并降低未连接状态下的刷新频率。",
        "[提示] 四模式顺序诊断已完成：用于对比同一设备在 screen/music/palette/scene 下的 HID 输出耗时差异；偏高模式=无。",
        "[提示] 分支诊断：未采到 HID 输出：分支样本用于自动判断下一步，无需客户手动设置诊断开关。"}},
      // Only the unused "wgc" source timed out: no blame, and no advice to switch to the source in use.
      {"timeouts", "no_clear_signal", "medium", "low",
       {{"info", "root_cause"}, {"normal", "system_timer"}, {"info", "capture"}, {"normal", "hid"},
        {"normal", "hid_write"}, {"info", "coverage"}, {"info", "logging"}, {"info", "confidence"},
        {"normal", "summary"}},
       {"[提示] 自动归因结论：优先在客户实际卡顿发生时立即运行自动诊断。",
        "[提示] 未使用的采集后端偏慢，仅作参考",
        "[提示] 本次没有采到 live trace：如果客户确实在复现问题，优先保证程序处于运行中并保持问题现场，再点自动诊断。",
        "[提示] 调试输出开启：客户复现鼠标卡顿时建议关闭后再对比一次。",
        "[提示] 本次诊断覆盖度有限：这份报告更适合排除明显异常，不适合单独作为最终故障定论。"}},
  };
  return reports;
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// WholeReport. Without it a failing case would be printed as raw bytes instead of by its fixture
// name.
void PrintTo(const WholeReport& report, std::ostream* out) { *out << report.fixture; }

class WholeReportAnalysis : public ::testing::TestWithParam<WholeReport> {};

TEST_P(WholeReportAnalysis, GivesRootCauseGradeFindingsAndRecommendations) {
  const WholeReport& expected = GetParam();
  Json report = load_report_fixture(expected.fixture);
  // The analysis works in place: it adds the verdict, the confidence summary, the findings and the
  // recommendations to the loaded report, so each test needs its own copy of the fixture.
  add_report_analysis(report);

  EXPECT_EQ(report["root_cause_summary"]["likely_area"], expected.likely_area);
  EXPECT_EQ(report["root_cause_summary"]["confidence"], expected.root_cause_confidence);
  EXPECT_EQ(report["confidence_summary"]["confidence"], expected.grade);
  EXPECT_EQ(graded(report["findings"]), expected.findings);
  // The conversion throws if the recommendations are absent or hold something other than strings,
  // which fails the test as well.
  EXPECT_EQ(report["recommendations"].get<std::vector<std::string>>(), expected.recommendations);
}

// The fixture name becomes the test name, so it must be unique within the suite and consist of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Fixtures, WholeReportAnalysis, ::testing::ValuesIn(whole_reports()),
                         [](const auto& info) { return std::string(info.param.fixture); });

// Reports of real runs, trimmed to the runtime and diagnostics blocks and without the trace lines:
// recorded from the whole-run test in tests/diag/run/real_run_test.cpp under the test X server and
// sound server, with the simulated strip as it is (healthy), with each of its writes taking 30 ms
// (set_io_delay; HID writes slowed) and with nothing on the HID bus (no controller); and from the
// real program's window with the simulated strip (brilvane_simulated_controller under Xvfb and
// icewm at 1366 x 768, Auto Diagnose clicked), with the settings block too: healthy with the output
// rate set to 10 Hz and to 20 Hz, and on an X server without MIT-SHM (Xvfb -extension MIT-SHM,
// capture through GetImage).
struct RealRun {
  const char* fixture;
  const char* likely_area;
  const char* first_recommendation;
};

// These cases pin only the culprit and the leading advice, so changes to the other findings or
// their texts do not touch them.
class RealRunAnalysis : public ::testing::TestWithParam<RealRun> {};

TEST_P(RealRunAnalysis, NamesTheCulpritOnlyWhereThereIsOne) {
  const RealRun& expected = GetParam();
  Json report = load_report_fixture(expected.fixture);
  add_report_analysis(report);
  EXPECT_EQ(report["root_cause_summary"]["likely_area"], expected.likely_area);
  // The first line comes from the root-cause finding, which leads the findings and is graded info
  // or suspect, never normal, in these runs; it therefore always has a line.
  EXPECT_EQ(report["recommendations"][0], expected.first_recommendation);
  // A mode without HID output has a total p95 of 0, which would pass the limits and read as
  // normal. Its detail must say that it was not measured instead. A run without a mode_sweep
  // finding passes this loop unchecked.
  for (const Json& finding : report["findings"]) {
    if (finding["area"] == "mode_sweep") {
      EXPECT_EQ(finding["detail"].get<std::string>().find("normal total_p95=0.0ms"), std::string::npos)
          << "an empty sample is not measured: " << finding["detail"];
    }
  }
}

// The 10 Hz run, and a 20 Hz run measuring just under 20, would fall below the fixed low-rate
// limit if the rate chosen in the settings were ignored. They expect the same result as the
// healthy run. The run without MIT-SHM also expects no culprit, since a fallback in the capture
// path is not a slowdown in itself.
INSTANTIATE_TEST_SUITE_P(
    Recorded, RealRunAnalysis,
    ::testing::Values(
        RealRun{"real_run_healthy", "no_clear_signal",
                "[提示] 自动归因结论：让客户在问题真正出现时立刻跑一次自动诊断，会比空闲状态更有区分度。"},
        RealRun{"real_run_hid_slow_writes", "hid_output",
                "[可疑] 自动归因结论：重点查设备固件 USB HID OUT 处理、主机 USB 控制器兼容性和 Hub/前置面板链路。"},
        RealRun{"real_run_no_controller", "hid_not_connected",
                "[可疑] 自动归因结论：先连接灯带控制器（检查 USB 线、换一个 USB 口），确认窗口显示已连接后再运行自动诊断。"},
        RealRun{"real_run_10hz", "no_clear_signal",
                "[提示] 自动归因结论：让客户在问题真正出现时立刻跑一次自动诊断，会比空闲状态更有区分度。"},
        RealRun{"real_run_20hz", "no_clear_signal",
                "[提示] 自动归因结论：让客户在问题真正出现时立刻跑一次自动诊断，会比空闲状态更有区分度。"},
        RealRun{"real_run_no_mit_shm", "no_clear_signal",
                "[提示] 自动归因结论：让客户在问题真正出现时立刻跑一次自动诊断，会比空闲状态更有区分度。"}),
    [](const auto& info) { return std::string(info.param.fixture); });

TEST(WholeReportDetails, HealthyRunShowsItsMeasurements) {
  Json report = load_report_fixture("healthy");
  add_report_analysis(report);
  // The indices below follow the order of the healthy entry in whole_reports(): 0 is the root
  // cause, 7 the mode sweep, 8 the branch tests and 11 the first mock-capture finding. A finding
  // inserted earlier shifts them all.
  const Json& findings = report["findings"];
  EXPECT_EQ(report["root_cause_summary"]["evidence"], Json({"live_trace_present", "no_strong_split_in_isolation"}));
  // The root-cause finding carries the evidence of the verdict as its examples, so the two must
  // stay equal.
  EXPECT_EQ(findings[0]["examples"], Json({"live_trace_present", "no_strong_split_in_isolation"}));
  EXPECT_EQ(findings[1]["detail"], "timer p95=5.412ms, max=9.871ms。");
  EXPECT_EQ(findings[3]["detail"], "HID enumerate p95=14.1ms。");
  EXPECT_EQ(findings[4]["detail"], "优先识别候选数=1，首位候选=Brilvane RGB Ambient。");
  EXPECT_EQ(findings[5]["detail"], "gap_p95=36.1ms, tx02_p95=3.6ms, tx03_p95=3.4ms。");
  // The number of decimals belongs to each text: the long-sample probe prints its rate with two
  // and its gap with three, while the mode and branch lists below print one.
  EXPECT_EQ(findings[6]["detail"], "effective_hz=29.85, gap_p95=35.800ms。");
  // 9.85 lies just below its decimal text as a double, 17.25 below ties to even: both round down.
  EXPECT_EQ(findings[7]["detail"],
            "screen: normal total_p95=7.5ms tx_p95=3.6ms hz=29.9；music: normal total_p95=8.0ms tx_p95=3.9ms hz=29.7；"
            "palette: normal total_p95=9.2ms tx_p95=4.4ms hz=29.8；scene: normal total_p95=9.8ms tx_p95=4.7ms hz=29.7");
  // The conclusion comes first, then one entry per branch. Only the branches that lower the rate
  // print a target and an observed cap; whole numbers appear there without decimals.
  EXPECT_EQ(findings[8]["detail"],
            "分支测试没有显示单一改善方向，可能是偶发 USB 调度抖动。；"
            "baseline_current: total_p95=7.6ms tx_p95=3.8ms hz=29.9；no_hid_refresh: total_p95=7.3ms tx_p95=3.7ms hz=30.1；"
            "reduced_rate: total_p95=7.2ms tx_p95=3.6ms hz=20.0 target_cap=20 observed_cap=20；"
            "low_rate: total_p95=7.0ms tx_p95=3.5ms hz=15.0 target_cap=15 observed_cap=15");
  EXPECT_EQ(findings[11]["detail"], "capture_trace_count=4");
}

TEST(WholeReportDetails, HidWriteStallsNameTheLongSampleAndTheBranchVerdict) {
  Json report = load_report_fixture("hid_write_stalls");
  add_report_analysis(report);
  const Json& root = report["root_cause_summary"];
  // The long-sample write value is the larger of the two strips' p95s, 19.4 over 12.3 ms. The
  // branch detail follows the measurements, and its cause appears as the last evidence entry.
  EXPECT_EQ(root["reason"],
            "长样本 tx_p95=19.400ms, total_p95=31.700ms, gap_p95=92.400ms；短样本 tx_p95=15.200ms。 "
            "分支诊断：降低发送频率后 HID 总耗时或估算负载明显下降。");
  EXPECT_EQ(root["evidence"],
            Json({"hid_trace_present", "hid_disabled_removes_trace", "hid_timing_spike", "branch:send_rate_pressure"}));
  const Json& findings = report["findings"];
  // In the healthy run this finding quotes the short sample. Here it quotes the long sample, which
  // adds the total p95, and its figures match those in the reason of the verdict.
  EXPECT_EQ(findings[5]["detail"], "长样本 tx02_p95=19.400ms, tx03_p95=12.300ms, total_p95=31.700ms, gap_p95=92.400ms。");
  EXPECT_EQ(findings[6]["detail"], "effective_hz=11.80, gap_p95=92.400ms。");
  // Either measure can mark a mode as elevated: music has a total of only 8.0 ms but writes of
  // 17.2 ms, while scene has writes of 4.7 ms but a total of 29.1 ms.
  EXPECT_EQ(findings[7]["detail"],
            "screen: elevated total_p95=26.4ms tx_p95=3.6ms hz=29.9；music: elevated total_p95=8.0ms tx_p95=17.2ms hz=29.7；"
            "palette: elevated total_p95=9.2ms tx_p95=16.0ms hz=29.8；scene: elevated total_p95=29.1ms tx_p95=4.7ms hz=29.7");
  EXPECT_EQ(findings[8]["title"], "分支诊断：发送频率压力");
  // The observed cap may differ from the target, as with 19.5 against 20, and is printed as
  // measured. The rate is a third, separate value, 19.6 Hz.
  EXPECT_EQ(findings[8]["detail"],
            "降低发送频率后 HID 总耗时或估算负载明显下降。；"
            "baseline_current: total_p95=30.8ms tx_p95=18.9ms hz=12.1；no_hid_refresh: total_p95=7.3ms tx_p95=3.7ms hz=30.1；"
            "reduced_rate: total_p95=17.6ms tx_p95=8.4ms hz=19.6 target_cap=20 observed_cap=19.5；"
            "low_rate: total_p95=7.0ms tx_p95=3.5ms hz=15.0 target_cap=15 observed_cap=15");
}

TEST(WholeReportDetails, MissingControllerListsTheRiskyDevices) {
  Json report = load_report_fixture("missing_controller");
  add_report_analysis(report);
  // The mode sweep and the branch tests are listed as gaps although both have a finding below: a
  // probe that ran without seeing any HID output does not count as coverage.
  EXPECT_EQ(report["confidence_summary"]["gaps"], Json({"no_live_trace_samples", "no_hid_output_trace",
                                                        "no_stutter_probe", "no_mode_sweep", "no_hid_branch_tests"}));
  EXPECT_EQ(report["root_cause_summary"]["reason"], "transport_status 显示没有已连接的目标 HID（主灯带或桌面灯）。");
  const Json& findings = report["findings"];
  EXPECT_EQ(findings[5]["examples"], Json({"USB Receiver / Logitech", "USB Video / MacroSilicon"}));
  EXPECT_EQ(findings[6]["title"], "当前未连接目标 HID，因此没有输出 trace");
  // The slow probing at 131.6 ms is reported as a finding of its own, while the verdict stays with
  // the missing controller.
  EXPECT_EQ(findings[7]["detail"], "hid_refresh_p95=131.6ms，本次样本显示后台探测耗时较高。");
  // The two lists treat empty samples differently: the mode sweep says in words that a mode was
  // not measured, while the branch tests print zeros after a conclusion that says no output was
  // sampled.
  EXPECT_EQ(findings[8]["detail"],
            "screen: 未测到（样本中没有该模式的 HID 输出）；music: 未测到（样本中没有该模式的 HID 输出）");
  EXPECT_EQ(findings[9]["detail"],
            "分支诊断未采到当前模式 HID 输出样本。；baseline_current: total_p95=0.0ms tx_p95=0.0ms hz=0.0；"
            "no_hid_refresh: total_p95=0.0ms tx_p95=0.0ms hz=0.0");
}

TEST(WholeReportDetails, TimedOutRunFallsBackToTheRecentLogAndListsItsGaps) {
  Json report = load_report_fixture("timeouts");
  add_report_analysis(report);
  // Coverage and gaps are lists in a fixed order, and the confidence finding below joins them into
  // its text. A new probe therefore changes both expectations in this test.
  EXPECT_EQ(report["confidence_summary"]["covered"],
            Json({"system_timer", "capture_benchmark", "hid_enumeration", "environment", "controller_running"}));
  EXPECT_EQ(report["root_cause_summary"]["likely_area"], "no_clear_signal");
  const Json& findings = report["findings"];
  // Being slow is not enough for blame: wgc is not the source in use, so the finding is only info
  // and says that the light effect is not affected.
  EXPECT_EQ(findings[2]["detail"], "当前采集源=auto（X11 SHM）；偏慢后端: wgc；当前采集源未偏慢，不影响灯效。");
  EXPECT_EQ(findings[3]["detail"], "HID enumerate p95=0.0ms。");
  // The write finding still has figures although the live trace is listed among the gaps, so
  // having this finding does not mean that a live trace was sampled.
  EXPECT_EQ(findings[4]["detail"], "gap_p95=38.2ms, tx02_p95=3.9ms, tx03_p95=3.6ms。");
  EXPECT_EQ(findings[7]["detail"],
            "覆盖到: system_timer, capture_benchmark, hid_enumeration, environment, controller_running；"
            "缺口: no_live_trace_samples, no_hid_output_trace, no_hid_candidates_visible, no_short_isolation_tests, "
            "no_stutter_probe, no_mode_sweep, no_hid_branch_tests。");
}

// The shared-memory path could not open, GetImage grabbed in 3.8 ms: a note, not a slow source.
TEST(WholeReportDetails, ADisplayWithoutSharedMemoryIsANote) {
  Json report = load_report_fixture("real_run_no_mit_shm");
  add_report_analysis(report);
  const Json capture = test::findings_in_area(report["findings"], "capture");
  // This must stop the test on failure, because the lines below index both entries and reading
  // past the end of a const array is undefined.
  ASSERT_EQ(capture.size(), 2u);
  EXPECT_EQ(capture[0]["title"], "采集 benchmark 未见明显异常");
  EXPECT_EQ(capture[1]["severity"], "info");
  // The note names each source that fell back and quotes the error text of the failed attempt, so
  // a change to that text in the recorded report changes this line too.
  EXPECT_EQ(capture[1]["detail"],
            "auto, dxgi 的 X11 SHM（MIT-SHM）采集未能打开（ExtensionMissing: the X server has no MIT-SHM），"
            "已改用 X11 GetImage 抓屏；是否偏慢只看计时抓屏。");
  EXPECT_EQ(report["recommendations"][1],
            "[提示] 共享内存采集不可用，已回退：无需处理；远程 X、VNC 和部分容器的 X 服务器没有 MIT-SHM 扩展，"
            "GetImage 稍慢但可用。");
}

// Only the two measured blocks are compared, since the analysis adds its results beside them. The
// report is a deep copy, so changes made by the analysis cannot reach the original and hide a
// difference.
TEST(WholeReportDetails, AnalysisLeavesTheMeasurementsAsTheyWere) {
  const Json original = load_report_fixture("hid_write_stalls");
  Json report = original;
  add_report_analysis(report);
  for (const char* key : {"runtime", "diagnostics"}) EXPECT_EQ(report[key], original[key]) << key;
}

}  // namespace
}  // namespace brilvane
