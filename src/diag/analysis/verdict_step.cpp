#include "diag/analysis/verdict_step.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/analysis/capture_blame.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

// What the user is asked to do for each likely cause of the branch tests whose next action is
// not the verdict's own USB advice.
constexpr std::array<std::pair<std::string_view, const char*>, 5> BRANCH_STEPS = {{
    {"hid_refresh_interference", "hid_output_rescan"},
    {"send_rate_pressure", "hid_output_rate"},
    {"send_rate_pressure_strong", "hid_output_rate"},
    {"rate_limit_not_applied", "hid_output_rate_limit"},
    {"inconclusive", "no_clear_signal"},
}};

constexpr const char* HID_OUTPUT_ACTION =
    "诊断已自动完成 HID 禁用隔离测试；软件侧优先做 HID 写入自适应降频、跳帧背压和慢写告警，"
    "客户侧优先更换 USB 口并避开 Hub/前置面板。";

// The evidence tag of the verdict of an output that slowed down in the long sample.
constexpr std::string_view OUTPUT_SLOWED_EVIDENCE = "stutter_probe_low_hz";

}  // namespace

HidOutputAdvice diag_hid_output_advice(const Json& branch_conclusion) {
  std::string action = text_at(branch_conclusion, "next_action");
  if (action.empty()) return {"hid_output", HID_OUTPUT_ACTION};
  const std::string cause = text_at(branch_conclusion, "likely_cause");
  std::string step = "hid_output";
  for (const auto& [key, token] : BRANCH_STEPS) {
    if (key == cause) step = token;
  }
  return {std::move(step), std::move(action)};
}

std::string diag_verdict_step(const Json& report) {
  const Json& root_cause = object_at(report, "root_cause_summary");
  const std::string area = text_at(root_cause, "likely_area");
  if (area == "capture") return diag_capture_blame(report).choices.empty() ? "capture_no_switch" : "capture";
  if (area == "hid_output") {
    const std::vector<std::string> evidence = texts_at(root_cause, "evidence");
    if (std::find(evidence.begin(), evidence.end(), OUTPUT_SLOWED_EVIDENCE) != evidence.end()) {
      return "hid_output_slowed";
    }
    const Json& branch = object_at(object_at(report, "diagnostics"), "hid_branch_tests");
    return diag_hid_output_advice(object_at(branch, "conclusion")).step;
  }
  return area;
}

}  // namespace brilvane
