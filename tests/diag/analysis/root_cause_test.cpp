// Root-cause attribution: each rule at its boundaries, and the order in which the rules win.
#include "diag/analysis/root_cause.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../report_fixture.h"

namespace brilvane {
namespace {

using test::report_with;
using test::set_at_path;
using test::with_values;

// HID output that vanishes when HID is switched off: the premise of the HID output rule.
Json hid_path_report(const char* main_mode) {
  // Both counts matter: a baseline of 0 or a single trace left with HID disabled breaks the
  // premise. The premise alone gives no verdict; a test must add a slow long sample or a short
  // spike. The mode is a parameter because the long-sample limits depend on it.
  return report_with({{"runtime.main_mode", main_mode},
                      {"diagnostics.isolation_tests.tests.baseline.summary.ambient_trace_count", 9},
                      {"diagnostics.isolation_tests.tests.hid_disabled.summary.ambient_trace_count", 0}});
}

// A long sample with `count` traces, both write p95s `tx` and a total p95 `total`.
Json long_sample(Json report, int count, double tx, double total) {
  // The tx03 value is half of tx02, so the larger of the two, the one the reason text prints, is
  // `tx` itself. The rate of 24 Hz is above the 20 Hz limit of the low-rate rule, so a sample that
  // fails the sustained limits falls through to the default verdict instead of being caught there.
  return with_values(std::move(report), {{"diagnostics.stutter_probe.sample.metrics.ambient_tx02_ms.p95_ms", tx},
                                  {"diagnostics.stutter_probe.sample.metrics.ambient_tx03_ms.p95_ms", tx / 2},
                                  {"diagnostics.stutter_probe.summary.ambient_trace_count", count},
                                  {"diagnostics.stutter_probe.summary.ambient_total_p95_ms", total},
                                  {"diagnostics.stutter_probe.summary.ambient_gap_p95_ms", 62.5},
                                  {"diagnostics.stutter_probe.summary.ambient_output_hz", 24.0}});
}

std::string area(const Json& verdict) { return verdict["likely_area"]; }

// The default verdict is compared whole, so a change to its wording or an extra key fails here. A
// live trace with a line count of 0 is treated like no live trace: the area stays the default and
// the evidence stays an empty array, not null.
TEST(RootCause, EmptyReportGivesTheDefaultVerdict) {
  const Json verdict = diag_root_cause_summary(Json::object());
  EXPECT_EQ(verdict, Json::parse(R"({"likely_area": "no_clear_signal", "confidence": "medium",
    "summary": "本次自动诊断没有抓到足够强的单一根因证据。",
    "reason": "建议结合 isolation_tests 原始样本和客户实际复现场景继续判断。",
    "evidence": [], "next_action": "优先在客户实际卡顿发生时立即运行自动诊断。"})"));
  EXPECT_EQ(area(diag_root_cause_summary(report_with({{"diagnostics.live_trace.line_count", 0}}))), "no_clear_signal");
  EXPECT_EQ(diag_root_cause_summary(report_with({{"diagnostics.live_trace.line_count", 0}}))["evidence"], Json::array());
}

// One trace line is enough to change the default texts: the summary then says that nothing was
// proven, and the evidence is no longer empty.
TEST(RootCause, LiveTraceWithoutSplit) {
  const Json verdict = diag_root_cause_summary(report_with({{"diagnostics.live_trace.line_count", 1}}));
  EXPECT_EQ(verdict["summary"], "本次运行中未证明当前机器存在明显鼠标卡顿根因。");
  EXPECT_EQ(verdict["evidence"], Json({"live_trace_present", "no_strong_split_in_isolation"}));
}

// The report also holds a timer p95 of 30 ms, which is over the 16 ms limit, and a timed-out
// capture benchmark. The missing controller must win over both, so its rule has to run before the
// timer rule.
TEST(RootCause, NoControllerIsTheVerdictWhateverElseStandsOut) {
  const auto with_transport = [](Json transport) {
    return report_with({{"runtime.main_mode", "screen"},
                        {"diagnostics.transport_status", std::move(transport)},
                        {"diagnostics.timer_jitter.samples.p95_ms", 30.0},
                        {"diagnostics.capture_benchmark", {{"dxgi", {{"timeout", true}}}}}});
  };
  const Json none = {{"hid_connected", false}, {"hid_primary_connected", false}, {"hid_secondary_connected", false}};
  const Json verdict = diag_root_cause_summary(with_transport(none));
  EXPECT_EQ(area(verdict), "hid_not_connected");
  EXPECT_EQ(verdict["confidence"], "high");
  EXPECT_EQ(verdict["evidence"], Json({"target_hid_not_connected"}));
  EXPECT_EQ(verdict["next_action"], "先连接灯带控制器（检查 USB 线、换一个 USB 口），确认窗口显示已连接后再运行自动诊断。");

  // One connected device, even the secondary one, lifts the no-controller verdict; the 30 ms timer
  // then decides.
  Json desk_only = none;
  desk_only["hid_secondary_connected"] = true;
  EXPECT_EQ(area(diag_root_cause_summary(with_transport(desk_only))), "system_environment");
  // This status has none of the connection flags. An absent flag must not be read as false, or
  // each timed-out status read would be reported as an unplugged controller.
  const Json unread = {{"timeout", true}, {"timeout_s", 2.0}};
  EXPECT_EQ(area(diag_root_cause_summary(with_transport(unread))), "system_environment")
      << "a status that was never read says nothing about the controller";
}

// Both limits are exclusive, and passing either one is enough: p95 over 16 ms or max over 50 ms.
// At exactly 16.0 and 50.0 the timer rule lets go and the HID rule takes the verdict, which also
// proves that the timer rule is asked first.
TEST(RootCause, TimerJitterBoundariesAndPrecedence) {
  const auto jitter = [](Json p95, Json max) {
    Json report = long_sample(hid_path_report("screen"), 20, 40.0, 40.0);  // a HID rule would hold
    set_at_path(report, "diagnostics.timer_jitter.samples.p95_ms", std::move(p95));
    // A null max leaves the path out of the report; the rule then reads it as 0, which shows in
    // the reason text as max=0ms.
    if (!max.is_null()) set_at_path(report, "diagnostics.timer_jitter.samples.max_ms", std::move(max));
    return diag_root_cause_summary(report);
  };
  EXPECT_EQ(area(jitter(16.0, 50.0)), "hid_output");
  EXPECT_EQ(area(jitter(16.001, 50.0)), "system_environment");
  EXPECT_EQ(area(jitter(2.0, 50.001)), "system_environment");

  const Json verdict = jitter(17.5, nullptr);
  EXPECT_EQ(verdict["confidence"], "high");
  EXPECT_EQ(verdict["reason"], "timer p95=17.5ms, max=0ms。");
  EXPECT_EQ(verdict["evidence"], Json({"timer_jitter_high"}));
}

// The rule needs three things: matched devices, none of them a probable ambient device, and a
// refresh p95 over 80 ms. Exactly 80.0 from both sources is not enough. Either source can carry
// the rule: 80.5 from the long sample does, and so does 95.25 from the live trace when the long
// sample has 0.
TEST(RootCause, SlowRefreshWithOnlyNonTargetDevices) {
  const auto refresh = [](int probable, double stutter_refresh, double live_refresh) {
    return diag_root_cause_summary(report_with({{"diagnostics.hid_candidate_summary.matched_total", 3},
                                                {"diagnostics.hid_candidate_summary.categories.probable_ambient", probable},
                                                {"diagnostics.stutter_probe.summary.hid_refresh_p95_ms", stutter_refresh},
                                                {"diagnostics.live_trace.metrics.hid_refresh_ms.p95_ms", live_refresh}}));
  };
  const Json verdict = refresh(0, 80.5, 12.0);
  EXPECT_EQ(area(verdict), "hid_refresh_probe");
  EXPECT_EQ(verdict["reason"], "hid_refresh_p95=80.500ms，且当前只看到高风险非目标 HID 候选。");
  EXPECT_EQ(area(refresh(1, 80.5, 12.0)), "no_clear_signal");
  EXPECT_EQ(area(refresh(0, 80.0, 80.0)), "no_clear_signal");
  EXPECT_EQ(area(refresh(0, 0.0, 95.25)), "hid_refresh_probe");
  // Without any matched device the candidates are not "high risk only".
  EXPECT_EQ(area(diag_root_cause_summary(report_with({{"diagnostics.stutter_probe.summary.hid_refresh_p95_ms", 200.0}}))),
            "no_clear_signal");
}

TEST(RootCause, ModeSpecificSlowdownWinsOverHidRules) {
  // Palette with 20 traces and 40 ms writes would already meet the sustained HID rule, so this
  // verdict shows that the mode comparison is consulted earlier.
  Json report = long_sample(hid_path_report("palette"), 20, 40.0, 40.0);
  set_at_path(report, "diagnostics.mode_sweep.comparison.mode_specific", true);
  set_at_path(report, "diagnostics.mode_sweep.comparison.slow_modes", Json({"palette", "scene"}));
  Json verdict = diag_root_cause_summary(report);
  EXPECT_EQ(area(verdict), "mode_specific_hid_output");
  EXPECT_EQ(verdict["reason"], "四模式顺序诊断显示 screen 可作为相对基线，高风险模式=palette, scene。");

  // The flag alone decides the verdict; an empty list of slow modes only changes the text, where
  // "unknown" takes the place of the joined names.
  set_at_path(report, "diagnostics.mode_sweep.comparison.slow_modes", Json::array());
  verdict = diag_root_cause_summary(report);
  EXPECT_EQ(verdict["reason"], "四模式顺序诊断显示 screen 可作为相对基线，高风险模式=unknown。");
}

// The limits are inclusive and need at least 8 traces. Write p95 counts from 14 ms in palette and
// scene, but from 16 ms in screen. Total p95 counts from 24 ms in music, but from 28 ms in scene.
// An empty mode stays below the limits at 15.99 and 23.99. The mode is trimmed and lower-cased
// first, so " Scene " with 14 ms writes gets the limit of scene.
TEST(RootCause, SustainedWriteIssueLimitsByMode) {
  const struct {
    const char* mode;
    int count;
    double tx;
    double total;
    bool sustained;
  } cases[] = {
      {"palette", 7, 50.0, 50.0, false}, {"palette", 8, 14.0, 0.0, true},  {"screen", 8, 14.0, 0.0, false},
      {"screen", 8, 16.0, 0.0, true},    {"music", 8, 0.0, 24.0, true},    {"scene", 8, 0.0, 24.0, false},
      {"scene", 8, 0.0, 28.0, true},     {"", 8, 15.99, 23.99, false},     {" Scene ", 8, 14.0, 0.0, true},
  };
  for (const auto& c : cases) {
    const Json verdict = diag_root_cause_summary(long_sample(hid_path_report(c.mode), c.count, c.tx, c.total));
    // The cases hold no live-trace metrics, so the short-spike path cannot turn an expected miss
    // into a HID verdict.
    EXPECT_EQ(area(verdict), c.sustained ? "hid_output" : "no_clear_signal")
        << c.mode << " count=" << c.count << " tx=" << c.tx << " total=" << c.total;
    if (c.sustained) {
      EXPECT_EQ(verdict["confidence"], "high");
    }
  }
}

// Without a slow long sample, a short-sample write p95 must exceed 100 ms; exactly 100.0 does not
// count. Such a spike earns only medium confidence, where a sustained issue earns high. The absent
// long-sample values are printed as 0.000ms.
TEST(RootCause, ShortSpikeAloneAndWhatBlocksTheHidRule) {
  const auto spike = [](Json report, double live_tx) {
    set_at_path(report, "diagnostics.live_trace.metrics.ambient_tx03_ms.p95_ms", live_tx);
    return diag_root_cause_summary(report);
  };
  Json verdict = spike(hid_path_report("screen"), 100.5);
  EXPECT_EQ(area(verdict), "hid_output");
  EXPECT_EQ(verdict["confidence"], "medium");
  EXPECT_EQ(verdict["reason"], "长样本 tx_p95=0.000ms, total_p95=0.000ms, gap_p95=0.000ms；短样本 tx_p95=100.500ms。");
  EXPECT_EQ(verdict["next_action"],
            "诊断已自动完成 HID 禁用隔离测试；软件侧优先做 HID 写入自适应降频、跳帧背压和慢写告警，"
            "客户侧优先更换 USB 口并避开 Hub/前置面板。");
  EXPECT_EQ(area(spike(hid_path_report("screen"), 100.0)), "no_clear_signal");

  // The long sample is slow enough on its own, and each case changes just one of the two trace
  // counts. Either change must stop the verdict, since the link between HID output and the traces
  // is then no longer shown.
  const Json sustained = long_sample(hid_path_report("screen"), 20, 40.0, 40.0);
  EXPECT_EQ(area(diag_root_cause_summary(
                with_values(sustained, {{"diagnostics.isolation_tests.tests.hid_disabled.summary.ambient_trace_count", 1}}))),
            "no_clear_signal");
  EXPECT_EQ(area(diag_root_cause_summary(
                with_values(sustained, {{"diagnostics.isolation_tests.tests.baseline.summary.ambient_trace_count", 0}}))),
            "no_clear_signal");
}

// Only the two causes that name a real finding add a "branch:" tag, and the tag comes last in the
// evidence. An inconclusive, empty or no-trace conclusion leaves the three basic entries as they
// are and does not weaken the verdict.
TEST(RootCause, BranchConclusionJoinsTheHidVerdict) {
  const Json sustained = long_sample(hid_path_report("screen"), 20, 40.0, 30.0);
  const struct {
    const char* cause;
    bool tagged;
  } causes[] = {{"send_rate_pressure", true}, {"device_write_latency", true}, {"inconclusive", false},
                {"no_hid_trace", false},      {"", false}};
  for (const auto& c : causes) {
    const Json verdict = diag_root_cause_summary(with_values(sustained, {{"diagnostics.hid_branch_tests.conclusion.likely_cause", c.cause}}));
    Json evidence = {"hid_trace_present", "hid_disabled_removes_trace", "hid_timing_spike"};
    if (c.tagged) evidence.push_back(std::string("branch:") + c.cause);
    EXPECT_EQ(verdict["evidence"], evidence) << c.cause;
  }

  // The detail is appended to the measured values, while the branch's next action replaces the
  // general HID advice entirely. Neither needs a likely cause to be set.
  const Json verdict = diag_root_cause_summary(
      with_values(sustained, {{"diagnostics.hid_branch_tests.conclusion.detail", "即使降低发送频率，单次 HID write 仍然偏慢。"},
                       {"diagnostics.hid_branch_tests.conclusion.next_action", "重点查设备固件。"}}));
  EXPECT_EQ(verdict["reason"],
            "长样本 tx_p95=40.000ms, total_p95=30.000ms, gap_p95=62.500ms；短样本 tx_p95=0.000ms。 "
            "分支诊断：即使降低发送频率，单次 HID write 仍然偏慢。");
  EXPECT_EQ(verdict["next_action"], "重点查设备固件。");
}

// Capture is the verdict only in screen mode and only when two measures show the source in use slow
// (its benchmark, its back-end's other rows, the running output's captures, the strip's rate); the
// advice never names the source in use.
TEST(RootCause, ScreenCaptureRule) {
  // The back-end name ties rows together: auto and dxgi both report dxcam here, so dxgi counts as
  // the same source as auto and is not offered as an alternative to it.
  const auto row = [](const char* backend, double p95_ms) {
    return Json{{"status", {{"backend", backend}}}, {"latency", {{"p95_ms", p95_ms}}}};
  };
  // auto in use on shared memory, fast; the plain-path rows nobody uses are slow.
  const Json unused_slow = {{"auto", row("dxcam", 5.8)},
                            {"dxgi", row("dxcam", 6.0)},
                            {"wgc", row("mss-wgc emulation", 38.0)},
                            {"gdi", row("mss-gdi", 48.0)}};
  // The strip's rate in the long sample (0.0: no long sample), of the 30 Hz asked for.
  const auto capture = [](const char* mode, const Json& benchmark, Json mock_summary, double output_capture_avg = 6.0,
                          double strip_hz = 0.0) {
    Json report = report_with({{"runtime.main_mode", mode},
                               {"runtime.capture_source", "auto"},
                               {"diagnostics.capture_benchmark", benchmark},
                               {"diagnostics.live_trace.metrics.capture_ms.avg_ms", output_capture_avg},
                               {"diagnostics.hid_branch_tests.current_effective_fps_cap", 30.0}});
    // With no strip rate the long sample is left out entirely, because a stored rate of 0.0 would
    // be a measurement and not an absence. The 40 traces make the given rate count.
    if (strip_hz > 0.0) {
      set_at_path(report, "diagnostics.stutter_probe.summary", {{"ambient_trace_count", 40}, {"ambient_output_hz", strip_hz}});
    }
    if (!mock_summary.is_null()) set_at_path(report, "diagnostics.isolation_tests.tests.mock_capture.summary", mock_summary);
    return diag_root_cause_summary(report);
  };
  const Json mock_ran = {{"capture_p95_ms", 12.0}, {"capture_trace_count", 4}};
  // The slow wgc and gdi rows, at 38 and 48 ms, belong to back-ends that auto does not use; its
  // own row takes 5.8 ms.
  EXPECT_EQ(area(capture(" Screen ", unused_slow, mock_ran)), "no_clear_signal") << "sources not in use are no cause";

  Json in_use_slow = unused_slow;
  // Now auto itself is slow at 41.2 ms and gdi is fast at 20.0 ms. That leaves gdi as the one
  // back-end the advice can offer: wgc is still slow and dxgi shares the back-end of auto.
  in_use_slow["auto"] = row("dxcam", 41.2);
  in_use_slow["gdi"] = row("mss-gdi", 20.0);
  EXPECT_EQ(area(capture(" Screen ", in_use_slow, mock_ran)), "no_clear_signal") << "one slow benchmark alone";
  // The running average of 41 ms is the second measure beside the slow benchmark row, and together
  // they give the verdict.
  Json verdict = capture(" Screen ", in_use_slow, mock_ran, 41.0);
  EXPECT_EQ(area(verdict), "capture");
  EXPECT_EQ(verdict["confidence"], "high");
  EXPECT_EQ(verdict["reason"],
            "当前模式=screen，当前采集源=auto（X11 SHM），benchmark 偏慢，运行中采集 avg=41.000ms；偏慢后端: auto, wgc。");
  EXPECT_EQ(verdict["next_action"],
            "优先让客户在采集源里换用未偏慢的 X11 后端复测（gdi=X11 GetImage）；再对比 mock_capture 与 baseline。");

  EXPECT_EQ(area(capture("screen", unused_slow, nullptr, 41.0)), "no_clear_signal") << "slow captures alone";
  // The benchmark of auto is fast here, so the two measures are the 41 ms captures and the strip's
  // 22.5 Hz of the 30 Hz asked for. That rate is still above the 20 Hz limit of the low-rate rule,
  // so the verdict comes from capture alone. With wgc and gdi both slow, no other back-end is left
  // to suggest, and the advice turns to overlays and resolution.
  verdict = capture("screen", unused_slow, nullptr, 41.0, 22.5);
  EXPECT_EQ(area(verdict), "capture") << "the output misses its rate because of capture";
  EXPECT_EQ(verdict["confidence"], "medium");
  EXPECT_EQ(verdict["reason"], "当前模式=screen，当前采集源=auto（X11 SHM），运行中采集 avg=41.000ms，灯带输出 22.50Hz（应为 "
                               "30Hz）；偏慢后端: wgc, gdi。");
  EXPECT_EQ(verdict["next_action"],
            "优先让客户关闭录屏/叠加层并降低屏幕分辨率后复测（没有未偏慢的其他 X11 采集后端可换）；"
            "再对比 mock_capture 与 baseline。");
  EXPECT_EQ(area(capture("music", in_use_slow, mock_ran, 41.0)), "no_clear_signal");
}

// The primary-only run must be clearly faster than the baseline: against 20 Hz, 25.0 is not enough
// and 25.01 is. A second output must also be connected, either the secondary HID or OpenRGB. A
// baseline of 0 Hz is no measurement and cannot be compared. The OpenRGB case has no HID flags in
// its status and still does not count as a missing controller.
TEST(RootCause, ParallelOutputRule) {
  const auto parallel = [](double base_hz, double primary_hz, const char* route) {
    Json report = report_with({{"diagnostics.isolation_tests.tests.baseline.summary.ambient_output_hz", base_hz},
                               {"diagnostics.isolation_tests.tests.primary_hid_only.summary.ambient_output_hz", primary_hz}});
    if (route) set_at_path(report, std::string("diagnostics.transport_status.") + route, true);
    return diag_root_cause_summary(report);
  };
  EXPECT_EQ(area(parallel(20.0, 25.0, "hid_secondary_connected")), "no_clear_signal");
  const Json verdict = parallel(20.0, 25.01, "hid_secondary_connected");
  EXPECT_EQ(area(verdict), "multi_output");
  EXPECT_EQ(verdict["reason"], "baseline_hz=20.00, primary_only_hz=25.01。");
  EXPECT_EQ(area(parallel(20.0, 25.01, "openrgb_connected")), "multi_output");
  EXPECT_EQ(area(parallel(20.0, 25.01, nullptr)), "no_clear_signal");
  EXPECT_EQ(area(parallel(0.0, 30.0, "openrgb_connected")), "no_clear_signal");
}

// With no known cap the limit is 20 Hz, exclusive, and at least some traces are needed. An
// observed cap explains a low rate, so 12.5 Hz under a cap of 15 is no slowdown, unless the cap
// equals the default rate.
TEST(RootCause, LowLongSampleRateRule) {
  const auto low_rate = [](double hz, double cap, int count, double default_fps = 30.0) {
    return diag_root_cause_summary(report_with({{"diagnostics.stutter_probe.summary.ambient_output_hz", hz},
                                                {"diagnostics.stutter_probe.summary.observed_fps_cap", cap},
                                                {"diagnostics.stutter_probe.summary.ambient_trace_count", count},
                                                {"diagnostics.stutter_probe.summary.ambient_gap_p95_ms", 80.125},
                                                {"diagnostics.hid_branch_tests.default_fps", default_fps}}));
  };
  EXPECT_EQ(area(low_rate(20.0, 0.0, 12)), "no_clear_signal");
  const Json verdict = low_rate(12.5, 0.0, 12);
  EXPECT_EQ(area(verdict), "hid_output");
  EXPECT_EQ(verdict["confidence"], "medium");
  EXPECT_EQ(verdict["reason"], "长样本 effective_hz=12.50, gap_p95=80.125ms。");
  EXPECT_EQ(area(low_rate(12.5, 15.0, 12)), "no_clear_signal");
  // Earlier reports traced the default rate as the cap when none was in force.
  EXPECT_EQ(area(low_rate(12.5, 30.0, 12)), "hid_output");
  // A cap of 10 equals the default of 10 and is ignored, so the 12.5 Hz count as slow again.
  EXPECT_EQ(area(low_rate(12.5, 10.0, 12, 10.0)), "hid_output");
  EXPECT_EQ(area(low_rate(12.5, 10.0, 12, 0.0)), "no_clear_signal") << "no default rate known: the cap stands";
  EXPECT_EQ(area(low_rate(12.5, 0.0, 0)), "no_clear_signal");
}

// The rate the user chose (or a lower cap of the mode) caps the output: an output that holds it has
// not slowed down. Healthy set-ups measured 19.99 Hz at 20 Hz and 9.99 Hz at 10 Hz.
TEST(RootCause, AnOutputThatHoldsTheChosenRateIsNoSlowdown) {
  // The expected rate replaces the fixed 20 Hz limit when it is lower, with a tolerance: 19.99 of
  // 20 and 14.9 of 15 pass, while 17.9 falls below nine tenths of 20 (18.0) and 8.9 below nine
  // tenths of 10 (9.0). With 30 Hz chosen or no rate known, 19.99 is still slow. Where a mode's
  // cap and the setting differ, the lower one counts, here 15 over 30.
  const struct {
    const char* what;
    Json asked;  // dotted path -> value
    double hz;
    bool slowed;
  } cases[] = {
      {"20 Hz chosen, held", {{"diagnostics.hid_branch_tests.current_effective_fps_cap", 20.0}}, 19.99, false},
      {"10 Hz chosen, held", {{"diagnostics.hid_branch_tests.current_effective_fps_cap", 10.0}}, 9.99, false},
      {"20 Hz in the settings, branch tests skipped", {{"settings.ui_flags.output_rate_hz", 20}}, 19.99, false},
      {"10 Hz in the settings, branch tests skipped", {{"settings.ui_flags.output_rate_hz", 10}}, 9.99, false},
      {"a mode's cap below the setting",
       {{"diagnostics.hid_branch_tests.current_effective_fps_cap", 15.0}, {"settings.ui_flags.output_rate_hz", 30}},
       14.9, false},
      {"20 Hz chosen, a tenth short", {{"diagnostics.hid_branch_tests.current_effective_fps_cap", 20.0}}, 17.9, true},
      {"10 Hz chosen, a tenth short", {{"settings.ui_flags.output_rate_hz", 10}}, 8.9, true},
      {"30 Hz chosen", {{"diagnostics.hid_branch_tests.current_effective_fps_cap", 30.0}}, 19.99, true},
      {"no rate known", Json::object(), 19.99, true},
  };
  for (const auto& c : cases) {
    Json report = report_with({{"diagnostics.stutter_probe.summary.ambient_output_hz", c.hz},
                               {"diagnostics.stutter_probe.summary.ambient_trace_count", 40},
                               {"diagnostics.live_trace.line_count", 20}});
    for (const auto& [path, value] : c.asked.items()) set_at_path(report, path, value);
    EXPECT_EQ(area(diag_root_cause_summary(report)), c.slowed ? "hid_output" : "no_clear_signal") << c.what;
  }
}

// The expected order is not alphabetical, so this holds only while Json keeps its insertion order
// and each rule fills the keys in the same sequence. The reports cover the default verdict with
// and without a live trace, the timer verdict and a HID verdict.
TEST(RootCause, VerdictKeysAlwaysInOrder) {
  const std::vector<Json> reports = {
      Json::object(), report_with({{"diagnostics.timer_jitter.samples.p95_ms", 30.0}}),
      long_sample(hid_path_report("music"), 9, 20.0, 0.0), report_with({{"diagnostics.live_trace.line_count", 3}})};
  for (const Json& report : reports) {
    const Json verdict = diag_root_cause_summary(report);
    std::vector<std::string> keys;
    for (const auto& item : verdict.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"likely_area", "confidence", "summary", "reason", "evidence", "next_action"}));
  }
}

// An absent value reads as zero or empty, but a present value of the wrong type stops the analysis
// with an exception. This holds for a leaf, a string where a number belongs, and for an array
// where the path needs an object.
TEST(RootCause, ValueOfTheWrongKindEndsTheAttribution) {
  EXPECT_THROW(diag_root_cause_summary(report_with({{"diagnostics.timer_jitter.samples.p95_ms", "slow"}})),
               std::invalid_argument);
  EXPECT_THROW(diag_root_cause_summary(report_with({{"diagnostics", Json::array({1})}})), std::invalid_argument);
}

}  // namespace
}  // namespace brilvane
