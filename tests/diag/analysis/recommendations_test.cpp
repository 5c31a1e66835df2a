// Recommendation lines from graded findings.
#include "diag/analysis/recommendations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brilvane {
namespace {

using Lines = std::vector<std::string>;

// A null severity leaves the key out altogether, so the cases below can tell a finding without a
// severity from one with an unknown severity.
Json graded_finding(Json severity, const char* title, const char* action) {
  Json f = {{"area", "hid"}, {"title", title}, {"detail", "d"}, {"action", action}};
  if (!severity.is_null()) f["severity"] = severity;
  return f;
}

TEST(Recommendations, NothingToDoGivesTheAllClearLine) {
  const Lines all_clear{"[正常] 本次未发现明确异常；如果客户仍能复现，再用诊断开关做隔离测试。"};
  EXPECT_EQ(recommendations_from_findings(Json::array()), all_clear);
  EXPECT_EQ(recommendations_from_findings(Json()), all_clear);
  // A normal finding gives no line even when it carries an action, here "x"; with nothing left to
  // list, the all-clear line stands alone.
  EXPECT_EQ(recommendations_from_findings(Json::array({graded_finding("normal", "系统计时器正常", ""),
                                                       graded_finding("normal", "HID 枚举耗时正常", "x")})),
            all_clear);
}

// Labels match exactly and in lower case: "Suspect", "warning" and an absent severity fall back to
// the info label. The colon appears only with a non-empty action, even after an empty title, and a
// null title or a numeric action reads as empty.
TEST(Recommendations, LabelsTitlesAndActions) {
  const struct {
    Json finding;
    const char* line;
  } cases[] = {
      {graded_finding("critical", "标题", "动作"), "[异常] 标题：动作"},
      {graded_finding("suspect", "HID 枚举耗时偏高", ""), "[可疑] HID 枚举耗时偏高"},
      {graded_finding("info", "", "动作"), "[提示] ：动作"},
      {graded_finding(nullptr, "无级别", "动作"), "[提示] 无级别：动作"},
      {graded_finding("warning", "其他级别", ""), "[提示] 其他级别"},
      {graded_finding("Suspect", "大小写", ""), "[提示] 大小写"},
      {Json{{"severity", "suspect"}}, "[可疑] "},
      {Json{{"severity", "suspect"}, {"title", nullptr}, {"action", 0}}, "[可疑] "},
  };
  for (const auto& c : cases) EXPECT_EQ(recommendations_from_findings(Json::array({c.finding})), Lines{c.line}) << c.finding.dump();
}

TEST(Recommendations, FollowTheFindingsOrderWithDuplicates) {
  const Json findings = Json::array({graded_finding("info", "A", "a"), graded_finding("normal", "N", ""), graded_finding("suspect", "B", ""),
                                     graded_finding("info", "A", "a")});
  // The normal finding drops out, while the second A stays: lines are neither sorted nor merged.
  EXPECT_EQ(recommendations_from_findings(findings), (Lines{"[提示] A：a", "[可疑] B", "[提示] A：a"}));
  EXPECT_EQ(severity_label("normal"), "正常");
}

}  // namespace
}  // namespace brilvane
