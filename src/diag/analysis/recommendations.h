#pragma once
// The recommendation lines of a diagnostic report: one line per finding that is not "normal", in the
// findings' order, or one fixed all-clear line when none is left. Pure function; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The line when no finding needs attention.
inline constexpr const char* ALL_CLEAR_RECOMMENDATION =
    "[正常] 本次未发现明确异常；如果客户仍能复现，再用诊断开关做隔离测试。";

// The bracketed label of a severity: "异常" for critical, "可疑" for suspect, "正常" for normal and
// "提示" for info and for any other text.
std::string severity_label(std::string_view severity);

// `findings`: the report's list of findings. Each line is "[" + label + "] " + title, followed by
// "：" (full-width colon) and the action when the action is not empty. A finding without `severity`
// counts as "info"; a missing or empty title or action is the empty text. No sorting, no removal of
// duplicates. Throws std::invalid_argument when `findings` or one of its items is of the wrong kind.
std::vector<std::string> recommendations_from_findings(const Json& findings);

}  // namespace brilvane
