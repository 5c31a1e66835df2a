// The closing findings: debug output during the run, too little coverage, the all-clear, and the
// automatic root-cause verdict put in front of the list.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "diag/analysis/finding_predicates.h"
#include "diag/analysis/findings/finding.h"
#include "diag/analysis/findings/findings_context.h"
#include "diag/report_values.h"

namespace brilvane {

namespace {

constexpr size_t ROOT_CAUSE_EXAMPLES = 6;

// The tags of confidence_summary.covered or .gaps joined by ", ", "none" for none. The summary is
// the program's own record: a present value must be a list of texts.
std::string coverage_tags(const Json& confidence, const char* key) {
  const Json& value = member(confidence, key);
  std::vector<std::string> tags;
  if (confidence.contains(key)) {
    if (!value.is_array()) throw std::invalid_argument(std::string("confidence tags '") + key + "' are no list");
    for (const Json& tag : value) {
      if (!tag.is_string()) throw std::invalid_argument(std::string("confidence tag in '") + key + "' is no text");
      tags.push_back(tag.get<std::string>());
    }
  }
  const std::string joined = join_texts(tags, ", ");
  return joined.empty() ? "none" : joined;
}

// Root-cause areas that name a concrete fault of this machine; with high confidence they are suspect.
bool is_actionable_area(const std::string& area) {
  return area == "capture" || area == "hid_output" || area == "mode_specific_hid_output" ||
         area == "system_environment" || area == "hid_not_connected";
}

}  // namespace

void add_closing_findings(FindingsContext& context) {
  if (is_set(member(context.runtime, "debug_console")) || is_set(member(context.runtime, "runtime_log_enabled"))) {
    context.add(make_finding("info", "logging", "调试输出开启", "调试控制台或运行日志开启可能轻微影响性能。",
                             "客户复现鼠标卡顿时建议关闭后再对比一次。"));
  }

  if (stored_text_at(context.confidence, "confidence", "medium") == "low") {
    context.add(make_finding("info", "confidence", "本次诊断覆盖度有限",
                             "覆盖到: " + coverage_tags(context.confidence, "covered") +
                                 "；缺口: " + coverage_tags(context.confidence, "gaps") + "。",
                             "这份报告更适合排除明显异常，不适合单独作为最终故障定论。"));
  }

  // Runs before the root-cause finding is added: that finding never counts as a problem here.
  if (!diag_any_problem_finding(context.findings)) {
    context.add(make_finding("normal", "summary", "本次未发现明确异常", "诊断未证明当前电脑存在鼠标卡顿问题。",
                             "若客户仍反馈异常，再按 HID 禁用、OpenRGB 禁用、Mock Capture 三个方向隔离。"));
  }

  const Json& root_cause = object_at(context.report, "root_cause_summary");
  if (!is_set(root_cause)) return;
  const bool suspect = is_actionable_area(stored_text_at(root_cause, "likely_area", "")) &&
                       stored_text_at(root_cause, "confidence", "") == "high";
  Json finding = make_finding(suspect ? "suspect" : "info", "root_cause", "自动归因结论", text_at(root_cause, "summary"),
                              text_at(root_cause, "next_action"));
  const Json& evidence = list_at(root_cause, "evidence");
  finding["examples"] = Json(evidence.begin(), evidence.begin() + std::min(evidence.size(), ROOT_CAUSE_EXAMPLES));
  context.findings.insert(context.findings.begin(), std::move(finding));
}

}  // namespace brilvane
