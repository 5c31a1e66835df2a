/*
 * Turns the summaries of the branch runs into one verdict on why HID output is slow.
 * diag_hid_branch_conclusion compares each run that has a summary with the baseline, stores the
 * comparison in that run, and then tries the causes in a fixed order where the first match wins.
 * diag_branch_improved decides whether a run counts as faster, and the remaining rules read the
 * summaries' figures directly. No state is kept between calls, and the `tests` record passed in is
 * the one input that changes. A baseline with traced sends is required for any verdict but
 * no_hid_trace.
 */
#include "diag/probes/hid_branch_conclusion.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "utils/decimal_round.h"
#include "utils/number_text.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

// Holds plain pointers to string literals, so the verdicts can be compile-time constants.
// verdict_record turns one into a fresh record whose fields the conclusion may then overwrite, as
// it does with the confidence and the detail.
struct Verdict {
  const char* likely_cause;
  const char* confidence;
  const char* detail;
  const char* next_action;
};

// The verdicts after the two special ones, in the order the conclusion tries them. The texts are for
// support staff and are read by the report as they stand.
inline constexpr Verdict REFRESH_INTERFERENCE = {"hid_refresh_interference", "medium",
                                                 "禁用后台 HID 补扫后当前模式 HID 耗时明显下降。",
                                                 "已连接主设备时，应延长缺失副设备补扫退避，避免补扫插入输出周期。"};
inline constexpr Verdict SEND_RATE_PRESSURE = {"send_rate_pressure", "high",
                                               "降低发送频率后 HID 总耗时或估算负载明显下降。",
                                               "运行时应自动进入 USB 兼容模式：降频、只保留最新帧、丢弃过期帧。"};
inline constexpr Verdict SEND_RATE_PRESSURE_STRONG = {
    "send_rate_pressure_strong", "high", "进一步降低到低频后才明显改善，说明当前设备/USB 链路承受不了默认刷新率。",
    "对该机器持久启用更低 HID 输出频率，并在 UI 提示 USB 链路偏慢。"};
inline constexpr Verdict REDUCED_RATE_NOT_APPLIED = {
    "rate_limit_not_applied", "medium",
    "诊断尝试降低发送频率，但实际输出频率没有按目标下降，说明运行时限频没有真正生效。",
    "先修复软件侧 HID worker/提交节拍的限频与清队列逻辑，再重新判断设备链路是否仍偏慢。"};
// Shares its likely_cause with REDUCED_RATE_NOT_APPLIED; the texts alone tell the two apart.
inline constexpr Verdict LOW_RATE_NOT_APPLIED = {"rate_limit_not_applied", "medium",
                                                 "低频分支没有把实际输出频率压到目标范围内，当前降频结论不可靠。",
                                                 "先修复软件侧限频逻辑，确保 cap 生效后再做分支归因。"};
inline constexpr Verdict DEVICE_WRITE_LATENCY = {
    "device_write_latency", "high", "即使降低发送频率，单次 HID write 仍然偏慢。",
    "重点查设备固件 USB HID OUT 处理、主机 USB 控制器兼容性和 Hub/前置面板链路。"};
inline constexpr Verdict INCONCLUSIVE = {"inconclusive", "medium",
                                         "分支测试没有显示单一改善方向，可能是偶发 USB 调度抖动。",
                                         "保留慢写告警和自适应降频，继续收集客户复现时长样本。"};
// The device-latency detail for writes slow every time, built with the fastest write between the
// two parts.
inline constexpr const char* STEADY_SLOW_DETAIL_BEFORE = "分支测试没有显示单一改善方向；每次 HID write 都偏慢（最快一次 ";
inline constexpr const char* STEADY_SLOW_DETAIL_AFTER = "ms），是持续的设备写入延迟。";
// The detail for steady writes under the bar, built with the fastest write, the largest median of
// a run and the bar for the rate asked for.
inline constexpr const char* STEADY_DETAIL_BEFORE = "分支测试没有显示单一改善方向；HID write 大多稳定在 ";
inline constexpr const char* STEADY_DETAIL_MEDIAN = "ms 左右（各轮中位数不超过 ";
inline constexpr const char* STEADY_DETAIL_BAR = "ms），低于此输出频率下的慢写门槛 ";
inline constexpr const char* STEADY_DETAIL_AFTER = "ms。";
// The detail of a rescan seen holding a send up, built with the rescan's time and the send's wait.
inline constexpr const char* RESCAN_HOLD_DETAIL_BEFORE = "基线样本中一次后台 HID 补扫耗时 ";
inline constexpr const char* RESCAN_HOLD_DETAIL_MIDDLE = "ms，期间占住 HID 端口；一次发送等到补扫结束才发出，等待了 ";
inline constexpr const char* RESCAN_HOLD_DETAIL_AFTER = "ms。";

// Built with the cap in force between the two parts of its detail.
inline constexpr const char* ALREADY_LOW_CAUSE = "already_low_compat_still_slow";
inline constexpr const char* ALREADY_LOW_DETAIL_BEFORE = "当前已处于较低 USB 兼容频率 cap=";
inline constexpr const char* ALREADY_LOW_DETAIL_AFTER = "fps，但单次 HID write 或总耗时仍偏慢。";
inline constexpr const char* ALREADY_LOW_ACTION =
    "继续降频收益有限；重点查设备固件 HID OUT 响应、USB 口/Hub/前置面板和主机 USB 控制器兼容性。";

inline constexpr const char* NO_HID_TRACE_DETAIL = "分支诊断未采到当前模式 HID 输出样本。";

Json verdict_record(const Verdict& verdict) {
  Json record = Json::object();
  record["likely_cause"] = verdict.likely_cause;
  record["confidence"] = verdict.confidence;
  record["detail"] = verdict.detail;
  record["next_action"] = verdict.next_action;
  return record;
}

// The time between two frames at the rate asked for.
double frame_ms(double asked_hz) {
  // 30 Hz gives 33.3 ms. Zero, negative and non-finite rates take the default, which also keeps
  // the division away from zero.
  return std::isfinite(asked_hz) && asked_hz > 0.0 ? 1000.0 / asked_hz : BRANCH_DEFAULT_FRAME_MS;
}

// By how many milliseconds the trial's write or busy send is faster than the baseline's (p95).
double drop_ms(const Json& base, const Json& trial) {
  // Writes going from 9 to 3 ms and busy sends from 10 to 5 ms give max(6, 5) = 6. The result is
  // negative when the trial was slower in both.
  const auto faster = [&](const char* key) { return number_at(base, key) - number_at(trial, key); };
  return std::max(faster("ambient_tx_p95_ms"), faster("ambient_busy_p95_ms"));
}

// The writes of the runs that traced sends: the fastest of all, and the largest median of a run;
// both 0.0 when no run traced a send.
struct WriteSpan {
  double fastest_ms = 0.0;
  double largest_median_ms = 0.0;
};

WriteSpan write_span(const Json& tests) {
  WriteSpan span;
  // Tells the first traced run from the later ones; without it the starting 0.0 would win every
  // std::min.
  bool any = false;
  if (!tests.is_object()) return span;
  for (const auto& [key, run] : tests.items()) {
    const Json& summary = object_at(run, "summary");
    // A run without traced sends has figures of 0, which would pull the fastest write down to 0.0.
    // The baseline is included here like the other runs.
    if (whole_at(summary, "ambient_trace_count") <= 0) continue;
    const double write = number_at(summary, "ambient_tx_min_ms");
    span.fastest_ms = any ? std::min(span.fastest_ms, write) : write;
    span.largest_median_ms = std::max(span.largest_median_ms, number_at(summary, "ambient_tx_median_ms"));
    any = true;
  }
  return span;
}

// Whether the trial's fastest write is faster than the baseline's by the drop that counts.
bool fastest_write_fell(const Json& base, const Json& trial) {
  const double base_ms = number_at(base, "ambient_tx_min_ms");
  const double trial_ms = number_at(trial, "ambient_tx_min_ms");
  // 8.0 to 5.0 ms passes with a drop of 0.375 and 3 ms. 2.0 to 1.2 ms is a drop of 0.4 but a gain
  // of 0.8 ms, so it fails.
  return diag_metric_drop(base_ms, trial_ms) >= BRANCH_TX_DROP_IMPROVED && base_ms - trial_ms >= BRANCH_MIN_DROP_MS;
}

}  // namespace

double diag_metric_drop(double base, double trial) {
  // A base of zero or less has no meaningful share and would divide by zero or turn the sign
  // round.
  if (!std::isfinite(base) || base <= 0.0) return 0.0;
  if (!std::isfinite(trial)) trial = 0.0;
  // 20 to 13 ms gives 0.35, and 10 to 25 ms gives -1.5, kept to -1.0. A trial of 0.0 gives the
  // full 1.0, which is why the send counts must be checked before a drop is believed.
  return round_decimals(std::clamp((base - trial) / base, -1.0, 1.0), 3);
}

Json diag_branch_compare(const Json& base, const Json& trial) {
  const auto drop = [&](const char* key) { return diag_metric_drop(number_at(base, key), number_at(trial, key)); };
  Json comparison = Json::object();
  comparison["total_drop"] = drop("ambient_total_p95_ms");
  comparison["tx_drop"] = drop("ambient_tx_p95_ms");
  comparison["gap_drop"] = drop("ambient_gap_p95_ms");
  comparison["load_drop"] = drop("estimated_hid_load");
  // Copied from the trial, so that the comparison alone tells diag_branch_improved whether the cap
  // held.
  comparison["cap_effective"] = flag_at(trial, "cap_effective", true);
  comparison["busy_drop"] = drop("ambient_busy_p95_ms");
  return comparison;
}

bool diag_branch_improved(const Json& compare, const Json& base, const Json& trial, bool rate_test) {
  if (rate_test && !flag_at(compare, "cap_effective", true)) return false;
  // Must come before the drops are read: a run without sends reads as 0 ms and would look like a
  // perfect improvement.
  if (whole_at(base, "ambient_trace_count") < BRANCH_MIN_SENDS ||
      whole_at(trial, "ambient_trace_count") < BRANCH_MIN_SENDS) {
    return false;
  }
  if (rate_test && !fastest_write_fell(base, trial)) return false;
  const auto faster_by_ms = [&](const char* summary_key) {
    return number_at(base, summary_key) - number_at(trial, summary_key) >= BRANCH_MIN_DROP_MS;
  };
  // All four conditions must hold for the same measure. With a threshold of 0.30, a 95th
  // percentile going from 10 to 6 ms passes, but a median going from 5 to 4.5 ms beside it is a
  // drop of 0.1 and the measure fails. An empty comparison reads as a drop of 0.0 and stops at the
  // first condition.
  const auto counts = [&](const char* drop_key, double threshold, const char* p95_key, const char* steady_key) {
    return number_at(compare, drop_key) >= threshold && faster_by_ms(p95_key) &&
           diag_metric_drop(number_at(base, steady_key), number_at(trial, steady_key)) >= threshold &&
           faster_by_ms(steady_key);
  };
  // These names must match the keys diag_hid_branch_summary writes. A misspelt one reads as 0.0 on
  // both sides, and the run could then not count as improved.
  const char* steady_tx = rate_test ? "ambient_tx_median_ms" : "ambient_tx_p95_without_slowest_ms";
  const char* steady_busy = rate_test ? "ambient_busy_median_ms" : "ambient_busy_p95_without_slowest_ms";
  return counts("tx_drop", BRANCH_TX_DROP_IMPROVED, "ambient_tx_p95_ms", steady_tx) ||
         counts("busy_drop", BRANCH_BUSY_DROP_IMPROVED, "ambient_busy_p95_ms", steady_busy);
}

Json diag_hid_branch_conclusion(Json& tests, double asked_hz) {
  // Held as a copy, so the comparisons written into `tests` below cannot alter it.
  const Json baseline = object_at(object_at(tests, "baseline_current"), "summary");
  if (whole_at(baseline, "ambient_trace_count") <= 0) {
    Json record = Json::object();
    record["likely_cause"] = "no_hid_trace";
    record["confidence"] = "low";
    record["detail"] = NO_HID_TRACE_DETAIL;
    return record;
  }

  Json comparisons = Json::object();
  if (tests.is_object()) {
    for (auto& [key, run] : tests.items()) {
      if (key == "baseline_current") continue;
      const Json summary = object_at(run, "summary");
      // A run without a summary gets no comparison, and the empty one looked up for it later
      // cannot improve.
      if (summary.empty()) continue;
      Json comparison = diag_branch_compare(baseline, summary);
      // Adds a key inside the run and not to `tests` itself, so the iteration over `tests` stays
      // valid.
      run["comparison_vs_baseline"] = comparison;
      comparisons[key] = std::move(comparison);
    }
  }

  const Json reduced_summary = object_at(object_at(tests, "reduced_rate"), "summary");
  const Json low_summary = object_at(object_at(tests, "low_rate"), "summary");
  const auto improved = [&](const char* run, bool rate_test) {
    return diag_branch_improved(object_at(comparisons, run), baseline, object_at(object_at(tests, run), "summary"),
                                rate_test);
  };
  const double current_cap = number_at(baseline, "observed_fps_cap");
  const double baseline_tx = number_at(baseline, "ambient_tx_p95_ms");
  const double baseline_total = number_at(baseline, "ambient_total_p95_ms");

  // A send that waited out a rescan is the rescan's doing, whatever else the run shows: its wait also
  // inflates the figures the later verdicts read.
  const double held_wait = number_at(baseline, "hid_refresh_hold_wait_ms");
  if (held_wait >= HELD_SEND_FRAME_SHARE * frame_ms(asked_hz)) {
    Json record = verdict_record(REFRESH_INTERFERENCE);
    // Raised from the constant's medium, since here the hold itself was traced and not inferred
    // from a difference between runs.
    record["confidence"] = "high";
    record["detail"] = std::string(RESCAN_HOLD_DETAIL_BEFORE) +
                       format_fixed(number_at(baseline, "hid_refresh_hold_rescan_ms"), 3) +
                       RESCAN_HOLD_DETAIL_MIDDLE + format_fixed(held_wait, 3) + RESCAN_HOLD_DETAIL_AFTER;
    return record;
  }
  // Applies when neither lower rate was run, so there is no rate run to judge by. A baseline with
  // an observed cap of 15 and writes of 22 ms ends here; with a reduced run present the same
  // figures go on to the rules below.
  if (current_cap > 0.0 && reduced_summary.empty() && low_summary.empty() &&
      (baseline_tx >= BRANCH_SLOW_WRITE_MS || baseline_total >= 40.0)) {
    Json record = Json::object();
    record["likely_cause"] = ALREADY_LOW_CAUSE;
    record["confidence"] = "high";
    record["detail"] = std::string(ALREADY_LOW_DETAIL_BEFORE) + general_text(current_cap) + ALREADY_LOW_DETAIL_AFTER;
    record["next_action"] = ALREADY_LOW_ACTION;
    return record;
  }
  const Json no_refresh_summary = object_at(object_at(tests, "no_hid_refresh"), "summary");
  // For a drop of 6 ms the rescans' figure must be 3 ms or more. A run without a summary makes the
  // drop as large as the baseline's own time, but improved() then refuses it for want of sends.
  const bool rescans_explain_the_drop =
      whole_at(baseline, "hid_refresh_trace_count") > 0 &&
      number_at(baseline, "hid_refresh_p95_ms") >= BRANCH_RESCAN_SHARE_OF_DROP * drop_ms(baseline, no_refresh_summary);
  // Must stay ahead of the rate runs: they carry the same rescan override, so a gain that comes
  // from stopping the rescans would show in them too and be put down to the rate.
  if (rescans_explain_the_drop && improved("no_hid_refresh", false)) return verdict_record(REFRESH_INTERFERENCE);
  if (improved("reduced_rate", true)) return verdict_record(SEND_RATE_PRESSURE);
  // Reached when the higher of the two rates did not help, which is what this verdict's text says.
  if (improved("low_rate", true)) return verdict_record(SEND_RATE_PRESSURE_STRONG);
  // A cap that did not hold is reported after both rates have been tried, so a low rate that
  // clearly helped still wins over a reduced rate that was not applied.
  if (!reduced_summary.empty() && !flag_at(reduced_summary, "cap_effective", true)) {
    return verdict_record(REDUCED_RATE_NOT_APPLIED);
  }
  if (!low_summary.empty() && !flag_at(low_summary, "cap_effective", true)) return verdict_record(LOW_RATE_NOT_APPLIED);
  // By now each rate run with a summary had its cap in force, so slow writes here are slow despite
  // the lower rate. 12 and 21 ms give 21, over the bar of 20; a rate not run reads as 0.0.
  const double rate_tx =
      std::max(number_at(low_summary, "ambient_tx_p95_ms"), number_at(reduced_summary, "ambient_tx_p95_ms"));
  if (rate_tx >= BRANCH_SLOW_WRITE_MS) return verdict_record(DEVICE_WRITE_LATENCY);
  const WriteSpan writes = write_span(tests);
  const double slow_write_bar = BRANCH_STEADY_SLOW_WRITE_FRAME_SHARE * frame_ms(asked_hz);
  // At 20 Hz the bar is 0.2 * 50 = 10 ms. One write below it in any traced run, the baseline
  // included, rules this verdict out.
  if (writes.fastest_ms >= slow_write_bar) {
    Json record = verdict_record(DEVICE_WRITE_LATENCY);
    record["detail"] =
        std::string(STEADY_SLOW_DETAIL_BEFORE) + format_fixed(writes.fastest_ms, 3) + STEADY_SLOW_DETAIL_AFTER;
    return record;
  }
  Json record = verdict_record(INCONCLUSIVE);
  // With a fastest write of 4.0 ms the largest median may be up to 1.25 * 4.0 = 5.0 ms. The detail
  // alone changes; cause, confidence and next step stay those of INCONCLUSIVE.
  if (writes.fastest_ms >= BRANCH_STEADY_WRITE_MIN_MS &&
      writes.largest_median_ms <= (1.0 + BRANCH_STEADY_WRITE_SPREAD) * writes.fastest_ms) {
    record["detail"] = std::string(STEADY_DETAIL_BEFORE) + format_fixed(writes.fastest_ms, 3) + STEADY_DETAIL_MEDIAN +
                       format_fixed(writes.largest_median_ms, 3) + STEADY_DETAIL_BAR + format_fixed(slow_write_bar, 3) +
                       STEADY_DETAIL_AFTER;
  }
  return record;
}

}  // namespace brilvane
