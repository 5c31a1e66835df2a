// The text report: the value formatter, the layout rules and their edge cases, and whole reports of
// typical runs against golden files (regenerate with BRILVANE_UPDATE_GOLDEN=1 and review the diff).
#include "diag/report/text_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../report_fixture.h"
#include "diag/analysis/report_analysis.h"
#include "diag/report/report_json.h"
#include "support/source_tree.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

using Lines = std::vector<std::string>;

// Splits at each newline and keeps what follows the last one: "a\nb\n" gives "a", "b" and an empty
// line, and an empty text gives one empty line. A missing final newline therefore shows in the
// golden tests as one line fewer.
Lines lines_of(const std::string& text) {
  Lines lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.push_back(text.substr(from));
  return lines;
}

// The lines of the section that `header` opens, up to the blank line before the next header.
Lines section(const std::string& text, const std::string& header) {
  const Lines all = lines_of(text);
  Lines body;
  bool inside = false;
  for (const std::string& line : all) {
    // A section without content may have the next header directly below it, with no blank line, so
    // a leading bracket ends the body too. A header that is not found gives an empty list, the
    // same as a bare section.
    if (inside && (line.empty() || line.front() == '[')) break;
    if (inside) body.push_back(line);
    if (line == header) inside = true;
  }
  return body;
}

TEST(DiagFormatValue, NestsObjectsAndListsTwoSpacesDeeper) {
  const Json value = {{"a", 1}, {"b", Json::array({"x", {{"c", 2}}})}, {"d", Json::object()}};
  // A plain list item follows its dash, while an object in a list is announced by its position
  // counted from one: the second item here becomes "- #2", with its members two spaces deeper. The
  // empty object leaves just its key.
  EXPECT_EQ(diag_format_value(value), (Lines{"a: 1", "b:", "  - x", "  - #2", "    c: 2", "d:"}));
  // The second argument is the starting indent. A line break inside a text stays within its one
  // element, and what follows the break gets no indent.
  EXPECT_EQ(diag_format_value(Json::array({1.0, nullptr, true, "multi\nline"}), 4),
            (Lines{"    - 1.0", "    - None", "    - True", "    - multi\nline"}));
  EXPECT_EQ(diag_format_value(Json(), 2), (Lines{"  None"}));
  EXPECT_TRUE(diag_format_value(Json::object()).empty());
  EXPECT_TRUE(diag_format_value(Json::array(), 2).empty());
}

TEST(TextReport, FindingsShowSeverityTitleDetailsAndAtMostEightExamples) {
  Json examples = Json::array();
  for (int i = 1; i <= 10; ++i) examples.push_back("device " + std::to_string(i));
  // A missing value and a null differ: no severity reads as INFO, a null one as NONE; an empty
  // detail or action leaves its line out, a null detail prints None. An empty examples list gets
  // no label, and of the ten examples the last two are dropped.
  const Json report = {
      {"findings",
       {{{"severity", "suspect"}, {"title", "慢"}, {"detail", ""}, {"action", ""}},
        {{"title", "no severity"}, {"examples", Json::array()}},
        {{"severity", nullptr}, {"title", "t"}, {"detail", nullptr}, {"action", "do"}, {"examples", examples}}}}};
  EXPECT_EQ(section(format_auto_diag_text(report), "[分级诊断结果]"),
            (Lines{"- SUSPECT | 慢", "- INFO | no severity", "- NONE | t", "  说明: None", "  建议: do",
                   "  例子:", "    - device 1", "    - device 2", "    - device 3", "    - device 4", "    - device 5",
                   "    - device 6", "    - device 7", "    - device 8"}));
}

TEST(TextReport, KeySummaryShowsPresentKeysOnlyEachFollowedByABlankLine) {
  // Present means that the key exists, whatever it holds: the null timer_jitter prints None and
  // the empty mode_sweep its bare name. A key the summary does not know, as unlisted, is left out.
  const Json report = {{"diagnostics",
                        {{"hid_branch_tests", {{"skipped", true}}},
                         {"timer_jitter", nullptr},
                         {"mode_sweep", Json::object()},
                         {"unlisted", 1}}}};
  const Lines lines = lines_of(format_auto_diag_text(report));
  const auto at = std::find(lines.begin(), lines.end(), "[关键诊断摘要]");
  // Must stop the test here: the ten lines compared below are counted from this position, and from
  // the end they would be read out of bounds.
  ASSERT_NE(at, lines.end());
  // In the summary's order, not the record's.
  EXPECT_EQ(Lines(at, at + 10), (Lines{"[关键诊断摘要]", "timer_jitter:", "  None", "", "mode_sweep:", "",
                                       "hid_branch_tests:", "  skipped: True", "", "[采集后端测试]"}));
}

TEST(TextReport, MissingValuesKeepTheirLabelsAndEmptySectionsStandBare) {
  const std::string text = format_auto_diag_text(Json{{"root_cause_summary", nullptr}});
  const Lines lines = lines_of(text);
  // The fixed positions below go up to 12, so fewer than 13 lines have to end the test before they
  // are read.
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Brilvane 自动诊断日志");
  EXPECT_EQ(lines[1], std::string(72, '='));
  EXPECT_EQ(lines[5], "生成时间: ");
  EXPECT_EQ(lines[10], "系统:   ");
  EXPECT_EQ(lines[12], std::string(TEXT_REPORT_RUNTIME_LABEL) + " / ");
  EXPECT_EQ(section(text, "[自动归因结论]"), (Lines{"None"}));
  EXPECT_TRUE(section(text, "[诊断可信度]").empty());
  // No key summary: the capture section's header follows on the very next line.
  EXPECT_NE(text.find("[关键诊断摘要]\n[采集后端测试]\n\n[OpenRGB / PawnIO 环境]\n\n[完整参数 JSON]\n{\n"),
            std::string::npos);
  // The JSON section comes last, and its closing brace is followed by exactly one newline.
  EXPECT_TRUE(text.ends_with("}\n"));
  EXPECT_FALSE(text.ends_with("\n\n"));
}

// Each case puts a set value of the wrong kind where the formatter wants a record or a list: a
// text inside the findings, a text for app, a text for recommendations. It throws instead of
// skipping the section.
TEST(TextReport, ARecordOfTheWrongKindEndsTheText) {
  EXPECT_THROW(format_auto_diag_text(Json{{"findings", {"not a record"}}}), std::invalid_argument);
  EXPECT_THROW(format_auto_diag_text(Json{{"app", "text"}}), std::invalid_argument);
  EXPECT_THROW(format_auto_diag_text(Json{{"recommendations", "one"}}), std::invalid_argument);
}

// A full report as the assembly lays it out: the head of report_head.json, the measurements of the
// fixture, the analysis, and the run's two keys.
Json full_report(std::string_view fixture) {
  // The keys are added in the order they are to be written, because Json keeps insertion order and
  // the golden files contain the JSON text. The analysis runs once the measurements are in and
  // before the run's two keys. Both loaded objects are const, so reading a key inserts nothing:
  // the fixtures must hold each key named here.
  const Json head = test::load_report_fixture("report_head");
  const Json body = test::load_report_fixture(fixture);
  Json report = Json::object();
  report["schema_version"] = 1;
  for (const char* key : {"created_at", "app", "platform", "runtime_identity"}) report[key] = head[key];
  report["runtime"] = body["runtime"];
  report["settings"] = head["settings"];
  report["diagnostics"] = body["diagnostics"];
  add_report_analysis(report);
  report["diag_timeout_limit_s"] = head["diag_timeout_limit_s"];
  report["diag_elapsed_s"] = head["diag_elapsed_s"];
  return report;
}

void expect_matches_golden(const Json& report, const std::string& name) {
  const std::string text = format_auto_diag_text(report_fit_for_file(report));
  const auto golden = test::source_tree_dir() / "tests" / "diag" / "golden" / (name + ".txt");
  // The variable counts as set even when its value is empty. The skip leaves this function and
  // marks the test as skipped, so a run that has just rewritten a golden file does not pass as if
  // it had compared it.
  if (std::getenv("BRILVANE_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << text;
    GTEST_SKIP() << "wrote " << golden;
  }
  const auto expected = read_utf8_file(golden);
  ASSERT_TRUE(expected.has_value()) << "missing " << golden;
  const Lines got = lines_of(text);
  const Lines want = lines_of(*expected);
  // Stops at the first line that differs and names it, counted from one. The loop covers the
  // shorter text alone, so the size check after it is what catches missing or extra lines at the
  // end.
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    ASSERT_EQ(got[i], want[i]) << name << ".txt line " << i + 1;
  }
  EXPECT_EQ(got.size(), want.size()) << name << ".txt";
}

TEST(TextReportGolden, HealthyRun) { expect_matches_golden(full_report("healthy"), "healthy"); }

TEST(TextReportGolden, RunWhoseProbesRanOutOfTime) { expect_matches_golden(full_report("timeouts"), "timeouts"); }

TEST(TextReportGolden, ReducedReportOfARunPastItsLimit) {
  // This fixture is a whole reduced report already, so it goes in without full_report and gets no
  // analysis added.
  expect_matches_golden(test::load_report_fixture("timeout_report"), "timeout_report");
}

TEST(TextReportGolden, TheJsonSectionIsTheJsonFileText) {
  // Fitted once and used for both texts, so the comparison is between the two writers and not
  // between two repairs.
  const Json report = report_fit_for_file(full_report("hid_write_stalls"));
  const std::string text = format_auto_diag_text(report);
  const std::string marker = "[完整参数 JSON]\n";
  const size_t at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at + marker.size()), report_json_text(report) + "\n");
}

}  // namespace
}  // namespace brilvane
