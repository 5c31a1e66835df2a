/*
 * Grades how much a diagnostic run observed by turning report values into coverage tags and then
 * judging the list of gaps. Each check files one tag through CoverageTags::add, and the grade is
 * read from the gaps only after the last check. The order of the checks is part of the result,
 * since the tolerated lists are compared position by position.
 */
#include "diag/analysis/confidence_summary.h"

#include <algorithm>
#include <string>

#include "diag/analysis/controller_presence.h"
#include "diag/report_values.h"

namespace brilvane {

namespace {

struct CoverageTags {
  std::vector<std::string> covered{"system_timer", "capture_benchmark", "hid_enumeration", "environment"};
  std::vector<std::string> gaps;

  void add(bool holds, const char* covered_tag, const char* gap_tag) {
    if (holds) covered.emplace_back(covered_tag);
    else gaps.emplace_back(gap_tag);
  }

  bool has_gap(std::string_view tag) const { return std::find(gaps.begin(), gaps.end(), tag) != gaps.end(); }

  bool gaps_tolerated() const {
    // No tolerated list is empty, so a run without gaps needs its own test.
    if (gaps.empty()) return true;
    return std::any_of(CONFIDENCE_TOLERATED_GAPS.begin(), CONFIDENCE_TOLERATED_GAPS.end(), [this](const auto& list) {
      // The whole list must match: no_hid_output_trace with no_mode_sweep is tolerated, but
      // no_stutter_probe with no_mode_sweep is not.
      return std::equal(gaps.begin(), gaps.end(), list.begin(), list.end());
    });
  }
};

}  // namespace

Json diag_confidence_summary(const Json& report) {
  const Json& runtime = object_at(report, "runtime");
  const Json& diagnostics = object_at(report, "diagnostics");
  const Json& live_trace = object_at(diagnostics, "live_trace");
  const auto skipped = [&diagnostics](const char* key) { return is_set(member(object_at(diagnostics, key), "skipped")); };

  // Without a light controller the output checks ran but measured nothing of the output.
  const bool output_measured = !diag_controller_known_missing(object_at(diagnostics, "transport_status"));

  CoverageTags tags;
  tags.add(is_set(member(runtime, "controller_running")), "controller_running", "controller_not_running");
  tags.add(output_measured && whole_at(live_trace, "line_count") > 0, "live_trace", "no_live_trace_samples");
  // This check rests on the traced count alone, whatever the transport status says.
  tags.add(whole_at(object_at(object_at(live_trace, "metrics"), "ambient_total_ms"), "count") > 0, "hid_output_trace",
           "no_hid_output_trace");
  tags.add(whole_at(object_at(diagnostics, "hid_candidate_summary"), "matched_total") > 0, "hid_candidates_visible",
           "no_hid_candidates_visible");
  tags.add(!skipped("isolation_tests"), "short_isolation_tests", "no_short_isolation_tests");
  tags.add(output_measured && !skipped("stutter_probe"), "stutter_probe", "no_stutter_probe");
  tags.add(output_measured && !skipped("mode_sweep"), "mode_sweep", "no_mode_sweep");
  tags.add(output_measured && !skipped("hid_branch_tests"), "hid_branch_tests", "no_hid_branch_tests");

  std::string grade = "medium";
  // A run known to lack a controller always has the live trace gap, so visible HID candidates
  // decide between "medium" and "low" for it.
  if (tags.has_gap("no_live_trace_samples") && tags.has_gap("no_hid_candidates_visible")) grade = "low";
  else if (tags.gaps_tolerated()) grade = "high";

  Json summary = Json::object();
  summary["confidence"] = grade;
  summary["covered"] = tags.covered;
  summary["gaps"] = tags.gaps;
  return summary;
}

}  // namespace brilvane
