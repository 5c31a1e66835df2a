/*
 * Builds diagnostic reports for tests, either from values at dotted paths or from fixture files,
 * and can run the analysis over them. Both ways of building set their values through set_at_path,
 * one after another, so a later value at the same path replaces an earlier one. The analysis
 * writes its results into the report it reads, which is why its steps depend on their order.
 */
#include "report_fixture.h"

#include <stdexcept>
#include <string>

#include "diag/analysis/confidence_summary.h"
#include "diag/analysis/findings/findings_build.h"
#include "diag/analysis/recommendations.h"
#include "diag/analysis/root_cause.h"
#include "support/source_tree.h"
#include "utils/json_text.h"
#include "utils/text_file.h"

namespace brilvane::test {

void set_at_path(Json& report, std::string_view path, Json value) {
  Json* node = &report;
  size_t start = 0;
  while (true) {
    const size_t dot = path.find('.', start);
    // Indexing inserts a missing key as null, and a null turns into an object when the next level
    // is indexed; any other kind on the way throws. For "a.b" the first pass takes "a", the second
    // "b", where substr cuts the oversized length at the end.
    node = &(*node)[std::string(path.substr(start, dot - start))];
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  *node = std::move(value);
}

Json report_with(PathValues values) { return with_values(Json::object(), values); }

Json with_values(Json report, PathValues values) {
  for (const auto& [path, value] : values) set_at_path(report, path, value);
  return report;
}

Json load_report_fixture(std::string_view name) {
  const auto path = source_tree_dir() / "tests" / "diag" / "fixtures" / (std::string(name) + ".json");
  const auto text = read_utf8_file(path);
  const auto parsed = text ? parse_json_text(*text) : std::nullopt;
  if (!parsed || !parsed->is_object()) throw std::runtime_error("unreadable fixture " + path.string());
  if (!parsed->contains("based_on")) return *parsed;

  // The base may itself have a base, so chains resolve from the root up; they must not form a
  // loop.
  Json report = load_report_fixture(parsed->at("based_on").get<std::string>());
  for (const auto& [dotted, value] : parsed->at("changes").items()) set_at_path(report, dotted, value);
  return report;
}

Json findings_in_area(const Json& findings, std::string_view area) {
  Json matching = Json::array();
  for (const Json& finding : findings) {
    if (finding.value("area", "") == area) matching.push_back(finding);
  }
  return matching;
}

std::vector<std::string> areas_of(const Json& findings) {
  std::vector<std::string> areas;
  for (const Json& finding : findings) areas.push_back(finding.value("area", ""));
  return areas;
}

void add_analysis(Json& report) {
  report["confidence_summary"] = diag_confidence_summary(report);
  report["root_cause_summary"] = diag_root_cause_summary(report);
  report["findings"] = build_auto_diag_findings(report);
  report["recommendations"] = recommendations_from_findings(report["findings"]);
}

}  // namespace brilvane::test
