/*
 * Turns graded findings into support-facing lines in their given order, leaving out the normal
 * ones. If nothing remains, the all-clear text is added, so the returned list is never empty.
 */
#include "diag/analysis/recommendations.h"

#include "diag/report_values.h"

namespace brilvane {

std::string severity_label(std::string_view severity) {
  if (severity == "critical") return "异常";
  if (severity == "suspect") return "可疑";
  if (severity == "normal") return "正常";
  // "info" and any unknown severity end here.
  return "提示";
}

std::vector<std::string> recommendations_from_findings(const Json& findings) {
  std::vector<std::string> lines;
  for (const Json& finding : as_list(findings, "findings")) {
    const std::string severity = stored_text_at(finding, "severity", "info");
    if (severity == "normal") continue;
    // Severity "suspect", title T and action A give "[可疑] T：A"; without an action the line ends
    // after T.
    std::string line = '[' + severity_label(severity) + "] " + text_at(finding, "title");
    const std::string action = text_at(finding, "action");
    if (!action.empty()) line += "：" + action;
    lines.push_back(std::move(line));
  }
  if (lines.empty()) lines.emplace_back(ALL_CLEAR_RECOMMENDATION);
  return lines;
}

}  // namespace brilvane
