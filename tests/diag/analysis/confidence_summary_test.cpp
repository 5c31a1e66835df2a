// The coverage tags of a run and its grade.
#include "diag/analysis/confidence_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../report_fixture.h"

namespace brilvane {
namespace {

using test::report_with;
using test::with_values;
using Tags = std::vector<std::string>;

// Stands in for the whole record of a check, so nothing the check measured is left beside the skip
// mark.
const Json SKIPPED = {{"skipped", true}, {"reason", "timeout"}};

// A run that covered everything; tests then take pieces away.
Json full_run() {
  // Each check is marked as not skipped explicitly, and the trace has both lines and a metric with
  // a count, because the lines and the metrics are graded as separate tags.
  return report_with({{"runtime.controller_running", true},
                      {"diagnostics.live_trace.line_count", 14},
                      {"diagnostics.live_trace.metrics.ambient_total_ms.count", 9},
                      {"diagnostics.hid_candidate_summary.matched_total", 1},
                      {"diagnostics.isolation_tests.skipped", false},
                      {"diagnostics.stutter_probe.skipped", false},
                      {"diagnostics.mode_sweep.skipped", false},
                      {"diagnostics.hid_branch_tests.skipped", false}});
}

// Turns a Json list into plain strings, so a failed comparison prints both lists; it throws if an
// element is not a string.
Tags tags(const Json& list) { return list.get<Tags>(); }

TEST(ConfidenceSummary, FullRunCoversEveryTagInOrder) {
  const Json summary = diag_confidence_summary(full_run());
  // Compares the whole summary, so an extra key or tag fails as well as a missing one, and the
  // order of the tags is part of the contract.
  EXPECT_EQ(summary, Json::parse(R"({"confidence": "high",
    "covered": ["system_timer", "capture_benchmark", "hid_enumeration", "environment", "controller_running", "live_trace",
                "hid_output_trace", "hid_candidates_visible", "short_isolation_tests", "stutter_probe", "mode_sweep",
                "hid_branch_tests"],
    "gaps": []})"));
  // The grade comes first when the summary is iterated or written out.
  EXPECT_EQ(summary.begin().key(), "confidence");
}

TEST(ConfidenceSummary, GradeOfGapLists) {
  // Each case removes what gives the listed gaps, in the order they are added.
  const struct {
    // The names are handled by the chain of branches below; one without its own branch is taken as
    // a key under "diagnostics" and marked skipped.
    Tags removed_by;  // dotted paths cleared or marked skipped
    Tags gaps;
    // The grade depends on which gaps stand together and not simply on how many there are:
    // no_mode_sweep and no_hid_branch_tests each keep "high" alone but give "medium" as a pair,
    // while no_hid_output_trace beside either of them still gives "high".
    const char* grade;
  } cases[] = {
      {{"hid_output"}, {"no_hid_output_trace"}, "high"},
      {{"hid_output", "stutter_probe"}, {"no_hid_output_trace", "no_stutter_probe"}, "high"},
      {{"stutter_probe"}, {"no_stutter_probe"}, "medium"},
      {{"mode_sweep"}, {"no_mode_sweep"}, "high"},
      {{"hid_output", "mode_sweep"}, {"no_hid_output_trace", "no_mode_sweep"}, "high"},
      {{"hid_branch_tests"}, {"no_hid_branch_tests"}, "high"},
      {{"hid_output", "hid_branch_tests"}, {"no_hid_output_trace", "no_hid_branch_tests"}, "high"},
      {{"mode_sweep", "hid_branch_tests"}, {"no_mode_sweep", "no_hid_branch_tests"}, "medium"},
      {{"isolation_tests"}, {"no_short_isolation_tests"}, "medium"},
      {{"controller"}, {"controller_not_running"}, "medium"},
      {{"live_trace"}, {"no_live_trace_samples"}, "medium"},
      {{"candidates"}, {"no_hid_candidates_visible"}, "medium"},
      {{"live_trace", "candidates"}, {"no_live_trace_samples", "no_hid_candidates_visible"}, "low"},
  };
  for (const auto& c : cases) {
    // Every case starts from a fresh full run, so what one case removes cannot leak into the next.
    Json report = full_run();
    for (const std::string& piece : c.removed_by) {
      // The pieces are cut narrowly so that each gives one gap. "live_trace" zeroes the line count
      // but leaves the metrics, which keep hid_output_trace covered; "hid_output" does the
      // reverse. "candidates" erases the number, so a missing total counts like no match.
      if (piece == "controller") report["runtime"]["controller_running"] = false;
      else if (piece == "live_trace") report["diagnostics"]["live_trace"]["line_count"] = 0;
      else if (piece == "hid_output") report["diagnostics"]["live_trace"]["metrics"] = Json::object();
      else if (piece == "candidates") report["diagnostics"]["hid_candidate_summary"].erase("matched_total");
      else report["diagnostics"][piece] = SKIPPED;
    }
    const Json summary = diag_confidence_summary(report);
    // The removed pieces are printed with a failure, since the line number is the same for every
    // case.
    EXPECT_EQ(tags(summary["gaps"]), c.gaps) << ::testing::PrintToString(c.removed_by);
    EXPECT_EQ(summary["confidence"], c.grade) << ::testing::PrintToString(c.removed_by);
  }
}

TEST(ConfidenceSummary, StoppedControllerSkipsEveryTest) {
  // The record a check leaves when it did not run for want of a controller: a skip mark with its
  // reason and an empty set of tests.
  const Json skip = {{"skipped", true}, {"reason", "controller_not_running"}, {"tests", Json::object()}};
  Json report = report_with({{"runtime.controller_running", false},
                             {"diagnostics.isolation_tests", skip},
                             {"diagnostics.stutter_probe", skip},
                             {"diagnostics.mode_sweep", skip},
                             {"diagnostics.hid_branch_tests", skip}});
  Json summary = diag_confidence_summary(report);
  // All eight conditional tags turn into gaps. No live trace or candidate total is set here, so
  // those gaps come from absent values and the last four from the skip marks.
  EXPECT_EQ(tags(summary["gaps"]),
            (Tags{"controller_not_running", "no_live_trace_samples", "no_hid_output_trace", "no_hid_candidates_visible",
                  "no_short_isolation_tests", "no_stutter_probe", "no_mode_sweep", "no_hid_branch_tests"}));
  EXPECT_EQ(summary["confidence"], "low");

  // One visible candidate total lifts the grade from "low" to "medium" although seven gaps remain.
  // This agrees with the table above, where live trace and candidates missing together give "low"
  // and either one alone gives "medium".
  report["diagnostics"]["hid_candidate_summary"]["matched_total"] = 2;
  summary = diag_confidence_summary(report);
  EXPECT_EQ(summary["confidence"], "medium");
  // The first four tags are covered even with the controller stopped; they do not depend on the
  // checks that were skipped.
  EXPECT_EQ(tags(summary["covered"]),
            (Tags{"system_timer", "capture_benchmark", "hid_enumeration", "environment", "hid_candidates_visible"}));
}

// With no light controller the output checks run but measure nothing of the output: the run's
// figures of a set-up without a controller (the live trace held only the background search's lines).
TEST(ConfidenceSummary, OutputChecksWithoutAControllerAreGaps) {
  // openrgb_connected is true on purpose: an OpenRGB connection does not count as a light
  // controller for the output checks.
  const Json none = {{"hid_connected", false}, {"hid_primary_connected", false}, {"hid_secondary_connected", false},
                     {"openrgb_connected", true}};
  Json report = full_run();
  report["diagnostics"]["transport_status"] = none;
  // Four trace lines would normally count as samples. Without a controller they do not, and
  // hid_refresh_ms is no output metric, so both trace tags become gaps.
  report["diagnostics"]["live_trace"] = {{"line_count", 4}, {"metrics", {{"hid_refresh_ms", {{"count", 2}}}}}};
  Json summary = diag_confidence_summary(report);
  // The isolation tests stay covered, while the stutter probe, mode sweep and branch tests become
  // gaps although full_run() marks them as not skipped.
  EXPECT_EQ(tags(summary["covered"]), (Tags{"system_timer", "capture_benchmark", "hid_enumeration", "environment",
                                            "controller_running", "hid_candidates_visible", "short_isolation_tests"}));
  EXPECT_EQ(tags(summary["gaps"]), (Tags{"no_live_trace_samples", "no_hid_output_trace", "no_stutter_probe",
                                         "no_mode_sweep", "no_hid_branch_tests"}));
  EXPECT_EQ(summary["confidence"], "medium") << "never high without a controller";

  // A desk light alone is a controller; a status that was never read says nothing.
  for (const Json& transport : {with_values(none, {{"hid_secondary_connected", true}}), Json{{"timeout", true}}}) {
    // With a controller, or with no connection flags to read, the same four lines count as samples
    // again and the three checks are covered. What remains is the output gap, because the trace
    // still holds just hid_refresh_ms.
    report["diagnostics"]["transport_status"] = transport;
    EXPECT_EQ(tags(diag_confidence_summary(report)["gaps"]), Tags{"no_hid_output_trace"}) << transport.dump();
  }
}

TEST(ConfidenceSummary, TimedOutLiveTraceAndEmptyReport) {
  Json report = full_run();
  // A live trace that timed out has neither lines nor metrics, so one failed record opens two
  // gaps.
  report["diagnostics"]["live_trace"] = Json::parse(
      R"({"duration_s": 0.0, "line_count": 0, "lines": [], "metrics": {}, "effective_hz": {}, "timeout": true, "timeout_s": 4.0})");
  EXPECT_EQ(tags(diag_confidence_summary(report)["gaps"]), (Tags{"no_live_trace_samples", "no_hid_output_trace"}));

  // Records that are missing altogether are not marked skipped: only the measured checks are gaps.
  const Json empty = diag_confidence_summary(Json::object());
  // An absent check record differs from one marked skipped: the isolation tests, stutter probe,
  // mode sweep and branch tests are not listed here, though they are when the stopped controller
  // skips them.
  EXPECT_EQ(tags(empty["gaps"]),
            (Tags{"controller_not_running", "no_live_trace_samples", "no_hid_output_trace", "no_hid_candidates_visible"}));
  EXPECT_EQ(empty["confidence"], "low");
}

}  // namespace
}  // namespace brilvane
