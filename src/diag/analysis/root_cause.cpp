#include "diag/analysis/root_cause.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/controller/trace_writer.h"
#include "diag/analysis/capture_blame.h"
#include "diag/analysis/controller_presence.h"
#include "diag/analysis/stutter_sample.h"
#include "diag/analysis/verdict_step.h"
#include "diag/report_values.h"

namespace brilvane {

namespace {

// A live-sample colour-segment write p95 above this many milliseconds is a spike on its own.
constexpr double SEVERE_SHORT_HID_SPIKE_MS = 100.0;

Json verdict(const char* area, const char* confidence, const char* summary, std::string reason,
             std::vector<std::string> evidence, std::string next_action) {
  Json record = Json::object();
  record["likely_area"] = area;
  record["confidence"] = confidence;
  record["summary"] = summary;
  record["reason"] = std::move(reason);
  record["evidence"] = std::move(evidence);
  record["next_action"] = std::move(next_action);
  return record;
}

// The values the rules read, all read before the first rule is tried.
struct RootCauseInputs {
  std::string main_mode;
  const Json* jitter = nullptr;
  double live_tx_p95_ms = 0.0;
  double live_hid_refresh_p95_ms = 0.0;
  int64_t live_line_count = 0;
  StutterSample stutter;
  const Json* mock_capture = nullptr;  // summary of the mock-capture isolation run
  double base_hz = 0.0;
  int64_t base_trace_count = 0;
  int64_t hid_off_count = 0;
  double primary_hz = 0.0;
  double asked_hz = 0.0;  // the rate the output was asked to hold, 0.0 when unknown
  CaptureBlame capture;
  bool no_controller = false;  // the transport status shows no light controller connected
  bool has_parallel_output = false;
  bool high_risk_only = false;
  const Json* mode_comparison = nullptr;
  const Json* branch_conclusion = nullptr;
  std::string branch_cause;

  explicit RootCauseInputs(const Json& report) {
    main_mode = main_mode_of(report);
    const Json& diagnostics = object_at(report, "diagnostics");
    jitter = &object_at(object_at(diagnostics, "timer_jitter"), "samples");
    const Json& live_trace = object_at(diagnostics, "live_trace");
    const Json& live_metrics = object_at(live_trace, "metrics");
    live_tx_p95_ms = std::max(number_at(object_at(live_metrics, "ambient_tx02_ms"), "p95_ms"),
                              number_at(object_at(live_metrics, "ambient_tx03_ms"), "p95_ms"));
    live_hid_refresh_p95_ms = number_at(object_at(live_metrics, "hid_refresh_ms"), "p95_ms");
    live_line_count = whole_at(live_trace, "line_count");
    stutter = read_stutter_sample(diagnostics);
    asked_hz = diag_output_rate_asked_hz(report);

    const Json& tests = object_at(object_at(diagnostics, "isolation_tests"), "tests");
    const Json& baseline = object_at(object_at(tests, "baseline"), "summary");
    const Json& hid_disabled = object_at(object_at(tests, "hid_disabled"), "summary");
    const Json& primary_only = object_at(object_at(tests, "primary_hid_only"), "summary");
    mock_capture = &object_at(object_at(tests, "mock_capture"), "summary");
    base_hz = number_at(baseline, "ambient_output_hz");
    base_trace_count = whole_at(baseline, "ambient_trace_count");
    hid_off_count = whole_at(hid_disabled, "ambient_trace_count");
    primary_hz = number_at(primary_only, "ambient_output_hz");

    capture = diag_capture_blame(report);
    const Json& transport = object_at(diagnostics, "transport_status");
    no_controller = diag_controller_known_missing(transport);
    has_parallel_output =
        is_set(member(transport, "hid_secondary_connected")) || is_set(member(transport, "openrgb_connected"));
    // HID devices were seen, but none of them is a probable light controller.
    const Json& candidates = object_at(diagnostics, "hid_candidate_summary");
    high_risk_only = whole_at(candidates, "matched_total") > 0 &&
                     whole_at(object_at(candidates, "categories"), "probable_ambient") == 0;
    mode_comparison = &object_at(object_at(diagnostics, "mode_sweep"), "comparison");
    branch_conclusion = &object_at(object_at(diagnostics, "hid_branch_tests"), "conclusion");
    branch_cause = text_at(*branch_conclusion, "likely_cause");
  }
};

}  // namespace

Json diag_root_cause_summary(const Json& report) {
  const RootCauseInputs in(report);
  const HidWriteLimits limits = hid_write_limits(in.main_mode);
  const bool sustained_hid_write_issue = in.stutter.sustained_write_issue(limits);
  const bool severe_short_hid_spike = in.live_tx_p95_ms > SEVERE_SHORT_HID_SPIKE_MS;

  // 0. No light controller: no output path was measured, and connecting it is the first thing to do.
  if (in.no_controller) {
    return verdict("hid_not_connected", "high", "未连接目标灯带控制器，本次无法判断灯效输出链路是否卡顿。",
                   "transport_status 显示没有已连接的目标 HID（主灯带或桌面灯）。", {"target_hid_not_connected"},
                   "先连接灯带控制器（检查 USB 线、换一个 USB 口），确认窗口显示已连接后再运行自动诊断。");
  }

  // 1. The machine itself stalls: nothing the lighting does can be judged apart from it.
  if (number_at(*in.jitter, "p95_ms") > 16.0 || number_at(*in.jitter, "max_ms") > 50.0) {
    return verdict("system_environment", "high", "更像系统环境或后台负载抖动，不是单一的 HID/capture 链路问题。",
                   "timer p95=" + stored_text_at(*in.jitter, "p95_ms", "0") +
                       "ms, max=" + stored_text_at(*in.jitter, "max_ms", "0") + "ms。",
                   {"timer_jitter_high"}, "先关闭录屏、叠加层、杀毒实时扫描和高负载后台程序，再复测。");
  }

  // 2. No target controller, and probing the wrong devices is slow.
  const double refresh_p95 = std::max(in.live_hid_refresh_p95_ms, in.stutter.hid_refresh_p95_ms);
  if (in.high_risk_only && refresh_p95 > 80.0) {
    return verdict("hid_refresh_probe", "high", "更像未连接目标 HID 时的后台探测过慢，而不是当前灯效输出本身。",
                   "hid_refresh_p95=" + format_fixed(refresh_p95, 3) + "ms，且当前只看到高风险非目标 HID 候选。",
                   {"slow_hid_refresh_probe", "only_high_risk_candidates_visible"},
                   "降低未连接状态下的 HID 刷新频率，并禁止默认自动识别低置信度 receiver/video/AURA 候选。");
  }

  // 3. Some modes are slow while screen mode is a usable baseline.
  if (is_set(member(*in.mode_comparison, "mode_specific"))) {
    std::string slow_modes = join_texts(texts_at(*in.mode_comparison, "slow_modes"), ", ");
    if (slow_modes.empty()) slow_modes = "unknown";
    return verdict("mode_specific_hid_output", "medium",
                   "检测到特定模式下 HID 输出耗时明显高于同屏基线，可解释客户在这些模式下的鼠标卡顿。",
                   "四模式顺序诊断显示 screen 可作为相对基线，高风险模式=" + slow_modes + "。",
                   {"mode_sweep", "screen_usable_baseline", "slow_modes_detected"},
                   "若客户正在高风险模式复现鼠标卡顿，优先查该模式的发送频率、模式切换包和设备端对应模式处理；"
                   "软件侧应做自适应降频和跳帧背压。");
  }

  // 4. The traces come from HID output (they vanish with it switched off) and its writes are slow.
  if (in.hid_off_count == 0 && in.base_trace_count > 0 && (sustained_hid_write_issue || severe_short_hid_spike)) {
    const std::string branch_detail = text_at(*in.branch_conclusion, "detail");
    std::vector<std::string> evidence{"hid_trace_present", "hid_disabled_removes_trace", "hid_timing_spike"};
    if (!in.branch_cause.empty() && in.branch_cause != "no_hid_trace" && in.branch_cause != "inconclusive") {
      evidence.push_back("branch:" + in.branch_cause);
    }
    std::string reason = "长样本 tx_p95=" + format_fixed(in.stutter.tx_p95_ms(), 3) +
                         "ms, total_p95=" + format_fixed(in.stutter.total_p95_ms, 3) +
                         "ms, gap_p95=" + format_fixed(in.stutter.gap_p95_ms, 3) +
                         "ms；短样本 tx_p95=" + format_fixed(in.live_tx_p95_ms, 3) + "ms。";
    if (!branch_detail.empty()) reason += " 分支诊断：" + branch_detail;
    return verdict("hid_output", sustained_hid_write_issue ? "high" : "medium",
                   "检测到 HID 输出链路阻塞风险；若客户正在复现鼠标卡顿，这条链路足以解释症状。", std::move(reason),
                   std::move(evidence), diag_hid_output_advice(*in.branch_conclusion).next_action);
  }

  // 5. Screen mode, and the source in use is slow or the running output's captures eat its frames.
  if (in.main_mode == "screen" && in.capture.blamed()) {
    return verdict("capture", is_set(*in.mock_capture) ? "high" : "medium", "更像同屏采集链路导致的卡顿风险。",
                   "当前模式=screen，" + in.capture.evidence_text() + "。", {"screen_mode", "capture_benchmark_slow"},
                   "优先让客户" + in.capture.switch_advice() + "；再对比 mock_capture 与 baseline。");
  }

  // 6. The primary route alone runs clearly faster than all routes together.
  if (in.has_parallel_output && in.base_hz > 0.0 && in.primary_hz > in.base_hz + 5.0) {
    return verdict("multi_output", "medium", "更像多设备同时输出带来的额外压力。",
                   "baseline_hz=" + format_fixed(in.base_hz, 2) + ", primary_only_hz=" + format_fixed(in.primary_hz, 2) +
                       "。",
                   {"primary_only_faster_than_baseline"}, "优先检查副 HID / OpenRGB 并发输出，必要时降低并发路由数量。");
  }

  // 7. The long sample ran uncapped yet below 20 Hz and below the rate the user chose: an output
  // that holds a chosen 10 or 20 Hz has not slowed down.
  if (in.stutter.output_slowed_down(in.asked_hz)) {
    return verdict("hid_output", "medium", "输出链路存在降速迹象，疑似客户机上 HID 路径偶发阻塞。",
                   "长样本 effective_hz=" + format_fixed(in.stutter.output_hz, 2) +
                       ", gap_p95=" + format_fixed(in.stutter.gap_p95_ms, 3) + "ms。",
                   {"stutter_probe_low_hz"}, "优先看 stutter_probe 原始样本，确认 gap_ms 是否周期性拉长。");
  }

  // 8. Output was traced, but nothing stood out.
  if (in.live_line_count > 0) {
    return verdict("no_clear_signal", "medium", "本次运行中未证明当前机器存在明显鼠标卡顿根因。",
                   "live trace 和短时隔离测试没有显示出足够强的异常分离。",
                   {"live_trace_present", "no_strong_split_in_isolation"},
                   "让客户在问题真正出现时立刻跑一次自动诊断，会比空闲状态更有区分度。");
  }

  return verdict("no_clear_signal", "medium", "本次自动诊断没有抓到足够强的单一根因证据。",
                 "建议结合 isolation_tests 原始样本和客户实际复现场景继续判断。", {},
                 "优先在客户实际卡顿发生时立即运行自动诊断。");
}

}  // namespace brilvane
