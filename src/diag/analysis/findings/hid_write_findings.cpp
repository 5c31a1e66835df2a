// Findings on the HID output path: write latency of the colour-segment reports, whether output was
// traced at all, the background refresh of missing routes, and whether the live sample caught lines.
#include <algorithm>
#include <string>

#include "app/controller/trace_writer.h"
#include "diag/analysis/controller_presence.h"
#include "diag/analysis/finding_predicates.h"
#include "diag/analysis/findings/finding.h"
#include "diag/analysis/findings/findings_context.h"
#include "diag/report_values.h"

namespace brilvane {

// Adds one to three findings. The if/else chain always yields exactly one, on the state of the
// write path; the refresh and live-trace checks after it are independent and may each add another.
void add_hid_write_findings(FindingsContext& context) {
  const Json& tx02_metric = object_at(context.traces, "ambient_tx02_ms");
  const Json& tx03_metric = object_at(context.traces, "ambient_tx03_ms");
  const Json& gap_metric = object_at(context.traces, "ambient_gap_ms");
  // These texts only fill the details. The spike check below reads the numbers again through
  // number_at, so the "0.0" fallback never takes part in a verdict.
  const std::string tx02 = stored_text_at(tx02_metric, "p95_ms", "0.0");
  const std::string tx03 = stored_text_at(tx03_metric, "p95_ms", "0.0");
  const std::string gap_max = stored_text_at(gap_metric, "max_ms", "0.0");

  const StutterSample& stutter = context.stutter;
  // Judged on the long stutter sample, whereas the tx02, tx03 and gap values above come from the
  // trace metrics. Both this check and the spike check use the limits chosen for the main mode.
  const bool sustained_hid_write_issue = stutter.sustained_write_issue(context.limits);
  // A short-sample spike needs no trace count and no total: one slow write p95 is enough to mention.
  const bool short_hid_spike =
      std::max(number_at(tx02_metric, "p95_ms"), number_at(tx03_metric, "p95_ms")) >= context.limits.write_ms;
  const bool trace_seen = diag_any_hid_write_trace(context.traces);

  // The order ranks the evidence: a sustained problem hides the short spike, and a spike hides the
  // plain note that output was traced. Testing trace_seen earlier would report slow writes as
  // normal.
  if (sustained_hid_write_issue) {
    context.add(make_finding("suspect", "hid_write", "HID 写入链路疑似阻塞",
                             "长样本 tx02_p95=" + format_fixed(stutter.tx02_p95_ms, 3) +
                                 "ms, tx03_p95=" + format_fixed(stutter.tx03_p95_ms, 3) +
                                 "ms, total_p95=" + format_fixed(stutter.total_p95_ms, 3) +
                                 "ms, gap_p95=" + format_fixed(stutter.gap_p95_ms, 3) + "ms。",
                             "自动诊断已内置 HID 输出禁用隔离样本；若禁用样本 trace 消失，可直接按 HID 输出链路处理，"
                             "客户无需设置环境变量。"));
  } else if (short_hid_spike) {
    // The larger of the two p95 values decides and the bound is inclusive: tx02 exactly at
    // write_ms with tx03 at 0 is enough to get here.
    context.add(make_finding("info", "hid_write", "短样本出现 HID 写入尖峰",
                             "短样本 tx02_p95=" + tx02 + "ms, tx03_p95=" + tx03 + "ms, gap_max=" + gap_max +
                                 "ms；长样本未达到可疑阈值。",
                             "仅在客户实际复现鼠标卡顿且长样本也持续变慢时，再按 HID 写入链路排查。"));
  } else if (trace_seen) {
    context.add(make_finding("normal", "hid_write", "本次采到了 HID 输出 trace",
                             "gap_p95=" + stored_text_at(gap_metric, "p95_ms", "0") + "ms, tx02_p95=" + tx02 +
                                 "ms, tx03_p95=" + tx03 + "ms。",
                             ""));
  } else if (diag_hid_connected(context.transport)) {
    // Without a trace the connection state decides. A connected controller gives only an info
    // finding, because missing trace lines say nothing about how fast the writes are.
    context.add(make_finding("info", "trace", "本次无 HID 写入 trace 样本",
                             "调试控制台和 runtime log 关闭时这是正常现象；不代表 HID 写入一定正常或异常。",
                             "如需更细的发送耗时，可临时开启调试控制台或 BRILVANE_TRACE_LOG=1。"));
  } else {
    // No controller means no lighting at all, never a normal state; only a status that was read
    // can tell, though.
    const bool known_missing = diag_controller_known_missing(context.transport);
    context.add(make_finding(known_missing ? "suspect" : "normal", "trace", "当前未连接目标 HID，因此没有输出 trace",
                             "本次样本只看到了后台 HID 刷新/枚举，没有看到目标灯效发送。",
                             known_missing ? "先连接灯带控制器，再重新运行自动诊断。" : ""));
  }

  // The bound is strict, so 80.0 adds nothing and 80.1 does. The HID candidate group tests the
  // same value against the same 80 ms as its second sign, so a change here alone makes the two
  // findings disagree.
  if (context.hid_refresh_ms > 80.0) {
    context.add(make_finding("suspect", "hid_refresh_probe", "未连接状态下的 HID 探测偏慢",
                             "hid_refresh_p95=" + display_text(Json(context.hid_refresh_ms)) +
                                 "ms，本次样本显示后台探测耗时较高。",
                             "优先避免默认自动识别低置信度 receiver/video/AURA 候选，并降低未连接状态下的刷新频率。"));
  }

  // Looks at the live sample itself, not at context.traces, which may have fallen back to the
  // recent log. A finding that output was traced can therefore stand beside this one.
  if (whole_at(context.live_trace, "line_count") <= 0) {
    context.add(make_finding("info", "coverage", "本次没有采到 live trace",
                             "自动诊断在后台短采样期间没有收到 trace 行，因此无法直接证明输出链路当时是否在稳定发送。",
                             "如果客户确实在复现问题，优先保证程序处于运行中并保持问题现场，再点自动诊断。"));
  }
}

}  // namespace brilvane
