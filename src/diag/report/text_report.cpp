/*
 * Turns a finished report into text for a person to read, collected as a list of lines and joined
 * with line feeds at the end. A block of basic facts comes first, then bracketed sections, many of
 * them rendered by diag_format_value, which walks a JSON value recursively. The complete report
 * closes the text in its JSON form. Missing parts leave their section empty, while a list or
 * finding of the wrong kind throws, so the caller gets a whole text or none.
 */
#include "diag/report/text_report.h"

#include <algorithm>
#include <stdexcept>

#include "diag/report/report_json.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

using Lines = std::vector<std::string>;

// The list is taken by value and its strings are moved out. A caller with a named list must
// std::move it to avoid a copy.
void append_lines(Lines& lines, Lines more) {
  lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A section: a blank line, its header, then its lines.
void append_section(Lines& lines, const char* header, Lines body) {
  lines.emplace_back();
  lines.emplace_back(header);
  append_lines(lines, std::move(body));
}

// The report's list under `key`: an empty list when the key is missing. A present value of
// another kind is no report this program makes.
const Json& list_or_missing(const Json& report, const char* key) {
  // Static because a reference to it is returned, which must stay valid after the call.
  static const Json none = Json::array();
  const auto it = report.find(key);
  if (it == report.end()) return none;
  if (!it->is_array()) throw std::invalid_argument(std::string("report value '") + key + "' is not a list");
  return *it;
}


// One title line, then detail and action only where they have text. A finding without a severity
// counts as info: a title of "x" alone gives "- INFO | x".
Lines finding_lines(const Json& finding) {
  if (!finding.is_object()) throw std::invalid_argument("a finding is not a record: " + display_text(finding));
  const std::string detail = stored_text_at(finding, "detail", "");
  const std::string action = stored_text_at(finding, "action", "");
  Lines lines{"- " + upper(stored_text_at(finding, "severity", "info")) + " | " +
              stored_text_at(finding, "title", "")};
  if (!detail.empty()) lines.push_back("  说明: " + detail);
  if (!action.empty()) lines.push_back("  建议: " + action);
  // Examples of another kind than a list are passed over without an error, and the heading appears
  // only when an example follows it.
  const auto examples = finding.find("examples");
  if (examples != finding.end() && examples->is_array() && !examples->empty()) {
    lines.emplace_back("  例子:");
    // Further examples are dropped here without a note; they remain in the JSON section at the end
    // of the text.
    const size_t shown = std::min(examples->size(), TEXT_REPORT_FINDING_EXAMPLES);
    for (size_t i = 0; i < shown; ++i) lines.push_back("    - " + display_text((*examples)[i]));
  }
  return lines;
}

// Each summary key the diagnostics hold: the key, its value two spaces in, a blank line.
Lines key_summary_lines(const Json& diagnostics) {
  Lines lines;
  // The order comes from this key list and not from the record, and a key the diagnostics lack
  // leaves no line.
  for (const char* key : TEXT_REPORT_SUMMARY_KEYS) {
    const auto it = diagnostics.find(key);
    if (it == diagnostics.end()) continue;
    lines.push_back(std::string(key) + ":");
    append_lines(lines, diag_format_value(*it, 2));
    lines.emplace_back();
  }
  return lines;
}

}  // namespace

// Each level of nesting adds two spaces. At indent 0, {"a": {"b": 1}} gives "a:" and then "  b:
// 1". An empty object or list gives no lines of its own, so a nested one shows only its key or
// number.
Lines diag_format_value(const Json& value, int indent) {
  // A negative indent counts as 0; cast to size_t directly it would ask for an enormous string.
  const std::string pad(static_cast<size_t>(std::max(0, indent)), ' ');
  const auto nested = [](const Json& v) { return v.is_object() || v.is_array(); };
  Lines lines;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (nested(member)) {
        lines.push_back(pad + key + ":");
        append_lines(lines, diag_format_value(member, indent + 2));
      } else {
        lines.push_back(pad + key + ": " + display_text(member));
      }
    }
  } else if (value.is_array()) {
    size_t position = 0;
    for (const Json& element : value) {
      // Counts simple elements too, so the number is the place in the list: [5, {"b": 1}] gives "-
      // 5", "- #2" and "  b: 1".
      ++position;
      if (nested(element)) {
        lines.push_back(pad + "- #" + std::to_string(position));
        append_lines(lines, diag_format_value(element, indent + 2));
      } else {
        lines.push_back(pad + "- " + display_text(element));
      }
    }
  } else {
    lines.push_back(pad + display_text(value));
  }
  return lines;
}

std::string format_auto_diag_text(const Json& report) {
  const Json& app = object_at(report, "app");
  const Json& platform = object_at(report, "platform");
  const Json& diagnostics = object_at(report, "diagnostics");
  // A missing value becomes an empty text, so its label still appears with nothing after it.
  const auto shown = [](const Json& record, const char* key) { return stored_text_at(record, key, ""); };

  Lines lines{
      "Brilvane 自动诊断日志",
      std::string(72, '='),
      "请把本记事本里的全部内容通过聊天软件发送给客服。",
      "",
      "[基本信息]",
      "生成时间: " + shown(report, "created_at"),
      "软件版本: " + shown(app, "version"),
      "构建日期: " + shown(app, "build_date"),
      "版本类型: " + shown(object_at(app, "variant"), "display_name"),
      "机器ID: " + shown(app, "machine_id"),
      "系统: " + shown(platform, "system") + " " + shown(platform, "release") + " " + shown(platform, "version"),
      "CPU逻辑核心: " + shown(platform, "cpu_count"),
      TEXT_REPORT_RUNTIME_LABEL + shown(platform, "cpp_runtime") + " / " + shown(platform, "qt"),
  };
  append_section(lines, "[当前运行状态]", diag_format_value(object_at(report, "runtime")));
  append_section(lines, "[诊断可信度]", diag_format_value(object_at(report, "confidence_summary")));
  append_section(lines, "[运行程序身份]", diag_format_value(object_at(report, "runtime_identity")));
  // Looked up with find and not object_at, so a value of any kind is printed and not only an
  // object.
  const auto root_cause = report.find("root_cause_summary");
  append_section(lines, "[自动归因结论]", root_cause == report.end() ? Lines{} : diag_format_value(*root_cause));

  Lines recommendations;
  for (const Json& line : list_or_missing(report, "recommendations"))
    recommendations.push_back("- " + display_text(line));
  append_section(lines, "[自动判断建议]", std::move(recommendations));

  Lines findings;
  for (const Json& finding : list_or_missing(report, "findings")) append_lines(findings, finding_lines(finding));
  append_section(lines, "[分级诊断结果]", std::move(findings));

  append_section(lines, "[关键诊断摘要]", key_summary_lines(diagnostics));
  // Each entry of the key summary already ends with a blank line.
  lines.emplace_back("[采集后端测试]");
  append_lines(lines, diag_format_value(object_at(diagnostics, "capture_benchmark")));
  append_section(lines, "[OpenRGB / PawnIO 环境]", diag_format_value(object_at(diagnostics, "environment")));
  // The JSON text goes in as a single element that carries its own line feeds, so the join leaves
  // it unchanged. The report must already be fit for a file, as report_json_text requires.
  append_section(lines, "[完整参数 JSON]", {report_json_text(report)});
  lines.emplace_back();  // the line feed that ends the text
  return join_texts(lines, "\n");
}

}  // namespace brilvane
