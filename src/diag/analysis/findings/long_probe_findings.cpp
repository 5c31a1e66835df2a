// Findings on the three long probes: the stutter probe, the four-mode sweep and the HID branch tests.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/controller/trace_writer.h"
#include "diag/analysis/findings/finding.h"
#include "diag/analysis/findings/findings_context.h"
#include "diag/report_values.h"

namespace brilvane {

namespace {

constexpr std::array<const char*, 4> SWEEP_MODES = {"screen", "music", "palette", "scene"};
constexpr std::array<const char*, 4> BRANCH_TESTS = {"baseline_current", "no_hid_refresh", "reduced_rate", "low_rate"};

// Title of the branch-test finding by the conclusion's likely cause.
constexpr std::array<std::pair<std::string_view, const char*>, 8> BRANCH_TITLES = {{
    {"hid_refresh_interference", "分支诊断：后台 HID 补扫影响输出"},
    {"send_rate_pressure", "分支诊断：发送频率压力"},
    {"send_rate_pressure_strong", "分支诊断：默认刷新率过高"},
    {"already_low_compat_still_slow", "分支诊断：低频兼容模式下仍偏慢"},
    {"rate_limit_not_applied", "分支诊断：软件限频未生效"},
    {"device_write_latency", "分支诊断：设备写入响应慢"},
    {"inconclusive", "分支诊断：未形成单一结论"},
    {"no_hid_trace", "分支诊断：未采到 HID 输出"},
}};

constexpr const char* MODE_NOT_MEASURED = "未测到（样本中没有该模式的 HID 输出）";

std::string branch_title(std::string_view cause) {
  for (const auto& [key, title] : BRANCH_TITLES) {
    if (key == cause) return title;
  }
  return "分支诊断已完成";
}

// A probe that did not run (skipped, timed out, failed) has no finding here.
bool probe_ran(const Json& probe) { return is_set(probe) && !is_set(member(probe, "skipped")); }

// "total_p95=…ms tx_p95=…ms hz=…" of one sample summary, one decimal each.
std::string timing_text(const Json& summary) {
  return "total_p95=" + format_fixed(number_at(summary, "ambient_total_p95_ms"), 1) +
         "ms tx_p95=" + format_fixed(number_at(summary, "ambient_tx_p95_ms"), 1) +
         "ms hz=" + format_fixed(number_at(summary, "ambient_output_hz"), 1);
}

std::string cap_text(const char* label, double cap) { return cap > 0.0 ? label + general_text(cap) : std::string(); }

// The full-width semicolon joins the lines of a detail; none may stand at either end.
constexpr std::string_view DETAIL_SEPARATOR = "；";

std::string strip_separators(std::string text) {
  while (text.starts_with(DETAIL_SEPARATOR)) text.erase(0, DETAIL_SEPARATOR.size());
  while (text.ends_with(DETAIL_SEPARATOR)) text.erase(text.size() - DETAIL_SEPARATOR.size());
  return text;
}

void add_stutter_finding(FindingsContext& context) {
  if (is_set(member(object_at(context.diagnostics, "stutter_probe"), "skipped"))) return;
  const StutterSample& stutter = context.stutter;
  if (stutter.output_hz <= 0.0) return;  // nothing was sent, however slow the sample looks
  context.add(make_finding(stutter.write_slow(context.limits) ? "suspect" : "info", "stutter_probe", "长样本卡顿探针已完成",
                           "effective_hz=" + format_fixed(stutter.output_hz, 2) +
                               ", gap_p95=" + format_fixed(stutter.gap_p95_ms, 3) + "ms。",
                           "这项样本更适合判断偶发卡顿，不要只看 2 秒短样本。"));
}

void add_mode_sweep_finding(FindingsContext& context) {
  const Json& mode_sweep = object_at(context.diagnostics, "mode_sweep");
  if (!probe_ran(mode_sweep)) return;
  const Json& comparison = object_at(mode_sweep, "comparison");
  const Json& modes = object_at(mode_sweep, "modes");
  const std::vector<std::string> slow_modes = texts_at(comparison, "slow_modes");
  const std::vector<std::string> elevated_modes = texts_at(comparison, "elevated_modes");

  std::vector<std::string> mode_parts;
  for (const char* mode : SWEEP_MODES) {
    const Json& summary = object_at(object_at(modes, mode), "summary");
    if (!is_set(summary)) continue;
    // A mode whose sample caught no output frame was not measured; it is no evidence of health.
    if (whole_at(summary, "ambient_trace_count") <= 0) {
      mode_parts.push_back(std::string(mode) + ": " + MODE_NOT_MEASURED);
      continue;
    }
    std::string risk = text_at(summary, "risk_level");
    if (risk.empty()) risk = "normal";
    mode_parts.push_back(std::string(mode) + ": " + risk + " " + timing_text(summary));
  }
  std::string detail = join_texts(mode_parts, DETAIL_SEPARATOR);
  if (detail.empty()) detail = "未采到可用模式样本。";

  std::string action;
  if (is_set(member(comparison, "mode_specific"))) {
    action = "screen 可作为相对基线，高风险模式=" + join_texts(slow_modes, ", ") +
             "；若客户在这些模式复现卡顿，优先查模式发送节奏或设备端模式处理。";
  } else {
    std::string elevated = join_texts(elevated_modes, ", ");
    if (elevated.empty()) elevated = "无";
    action = "用于对比同一设备在 screen/music/palette/scene 下的 HID 输出耗时差异；偏高模式=" + elevated + "。";
  }
  context.add(make_finding("info", "mode_sweep", "四模式顺序诊断已完成", std::move(detail), action));
}

void add_branch_test_finding(FindingsContext& context) {
  const Json& hid_branch = object_at(context.diagnostics, "hid_branch_tests");
  if (!probe_ran(hid_branch)) return;
  const Json& conclusion = object_at(hid_branch, "conclusion");
  const std::string cause = text_at(conclusion, "likely_cause");
  const std::string confidence = text_at(conclusion, "confidence");
  const Json& tests = object_at(hid_branch, "tests");

  std::vector<std::string> parts;
  for (const char* name : BRANCH_TESTS) {
    const Json& summary = object_at(object_at(tests, name), "summary");
    if (!is_set(summary)) continue;  // a skipped rate test has no summary
    parts.push_back(std::string(name) + ": " + timing_text(summary) +
                    cap_text(" target_cap=", number_at(summary, "target_fps_cap")) +
                    cap_text(" observed_cap=", number_at(summary, "observed_fps_cap")));
  }

  // A confident verdict naming a cause is worth a look; no trace or no single direction is not.
  const bool suspect = confidence == "high" && cause != "no_hid_trace" && cause != "inconclusive";
  std::string detail = text_at(conclusion, "detail");
  if (!parts.empty()) detail += std::string(DETAIL_SEPARATOR) + join_texts(parts, DETAIL_SEPARATOR);
  std::string action = text_at(conclusion, "next_action");
  if (action.empty()) action = "分支样本用于自动判断下一步，无需客户手动设置诊断开关。";
  context.add(make_finding(suspect ? "suspect" : "info", "hid_branch_tests", branch_title(cause),
                           strip_separators(std::move(detail)), action));
}

}  // namespace

void add_long_probe_findings(FindingsContext& context) {
  add_stutter_finding(context);
  add_mode_sweep_finding(context);
  add_branch_test_finding(context);
}

}  // namespace brilvane
