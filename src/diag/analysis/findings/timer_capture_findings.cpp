// Findings on the machine's timer and on the screen-capture benchmark.
#include <string>
#include <vector>

#include "diag/analysis/capture_blame.h"
#include "diag/analysis/capture_slow_sources.h"
#include "diag/analysis/findings/finding.h"
#include "diag/analysis/findings/findings_context.h"
#include "diag/report_values.h"
#include "utils/number_text.h"

namespace brilvane {

void add_timer_and_capture_findings(FindingsContext& context) {
  const Json& jitter = object_at(object_at(context.diagnostics, "timer_jitter"), "samples");
  if (number_at(jitter, "p95_ms") > 16.0 || number_at(jitter, "max_ms") > 50.0) {
    context.add(make_finding("suspect", "system_timer", "系统计时器抖动偏高",
                             "后台负载、杀毒/录屏/叠加层或游戏帧率优化可能影响实时灯效。",
                             "先关闭录屏/叠加层/高负载后台程序，再复测。"));
  } else {
    context.add(make_finding("normal", "system_timer", "系统计时器正常",
                             "timer p95=" + stored_text_at(jitter, "p95_ms", "0") +
                                 "ms, max=" + stored_text_at(jitter, "max_ms", "0") + "ms。",
                             ""));
  }

  const Json& capture = object_at(context.diagnostics, "capture_benchmark");
  const CaptureBlame blame = diag_capture_blame(context.report);
  const std::string slow_list = join_texts(blame.slow, ", ");
  if (context.main_mode == "screen" && blame.blamed()) {
    context.add(make_finding("suspect", "capture", "同屏采集后端可能偏慢",
                             "当前处于同屏相关模式，" + blame.evidence_text() + "。",
                             "让客户" + blame.switch_advice() + "；若仍卡，再用 Mock Capture 诊断开关隔离。"));
  } else if (context.main_mode == "screen" && blame.in_use_slow) {
    // A short benchmark that a busy moment can spoil, and nothing else, or the running output's
    // own captures against it.
    const std::string against = blame.output_fast() ? "运行中采集 avg=" + format_fixed(blame.output_capture_avg_ms, 3) +
                                                          "ms，并不偏慢"
                                                    : "其他测量未见偏慢";
    context.add(make_finding("info", "capture", "当前采集源 benchmark 偏慢，但不足以判定",
                             blame.evidence_text() + "；" + against + "，单次 benchmark 不足以判定采集拖慢灯效。",
                             "仅在客户同屏模式复现卡顿且运行中采集也偏慢时，再按采集链路排查。"));
  } else if (context.main_mode == "screen" && !blame.slow.empty()) {
    // Sources the user does not run cost nothing while the lights run.
    context.add(make_finding("info", "capture", "未使用的采集后端偏慢，仅作参考",
                             blame.evidence_text() + "；当前采集源未偏慢，不影响灯效。", ""));
  } else if (!blame.slow.empty()) {
    // Outside screen mode the capture path is idle while the lights run.
    const std::string mode = context.main_mode.empty() ? "unknown" : context.main_mode;
    context.add(make_finding("info", "capture", "采集 benchmark 仅作参考",
                             "当前模式是 " + mode + "，运行中通常不抓屏；偏慢后端 " + slow_list + " 不等于当前鼠标异常。",
                             "只有客户反馈同屏模式卡顿时，才优先比较 X11 SHM 与 X11 GetImage 各采集后端。"));
  } else if (is_set(capture)) {
    context.add(make_finding("normal", "capture", "采集 benchmark 未见明显异常", "各采集后端在本次短测中未超过诊断阈值。", ""));
  }

  // A display without MIT-SHM (remote X, VNC, some containers): the shared-memory path cannot open,
  // the sampler grabs through GetImage instead, and its timed grabs alone say whether it is slow.
  const std::vector<CaptureFallback> fallbacks = diag_capture_fallback_sources(capture);
  if (!fallbacks.empty()) {
    std::vector<std::string> sources;
    for (const CaptureFallback& fallback : fallbacks) sources.push_back(fallback.source);
    context.add(make_finding("info", "capture", "共享内存采集不可用，已回退",
                             join_texts(sources, ", ") + " 的 X11 SHM（MIT-SHM）采集未能打开（" + fallbacks[0].error +
                                 "），已改用 " + fallbacks[0].backend + " 抓屏；是否偏慢只看计时抓屏。",
                             "无需处理；远程 X、VNC 和部分容器的 X 服务器没有 MIT-SHM 扩展，GetImage 稍慢但可用。"));
  }
}

}  // namespace brilvane
