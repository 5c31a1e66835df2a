// What the window shows of a run: the seconds of the countdown, the lines and the box text of a finished run, and
// the lines of a failure.
#include "diag/run/run_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brilvane {
namespace {

TEST(RunDisplay, SecondsLeftRoundHalfToEvenAndStopAtZero) {
  // A half goes to the even second: 59.5 shows 60, but 58.5 shows 58 and 0.5 already shows 0. A
  // deadline that has passed shows 0, not a negative count.
  const struct {
    double left;
    int seconds;
  } cases[] = {{60.0, 60}, {59.5, 60}, {58.5, 58}, {58.4, 58}, {1.49, 1}, {0.5, 0}, {0.0, 0}, {-3.0, 0}};
  for (const auto& c : cases) EXPECT_EQ(auto_diag_seconds_left(1000.0 + c.left, 1000.0), c.seconds) << c.left;
  // The deadline and the reading must come from the same clock. A moment passes between the two
  // calls, so slightly less than 60 is left, which still rounds to 60.
  const double deadline = auto_diag_deadline_s(60);
  EXPECT_EQ(auto_diag_seconds_left(deadline, auto_diag_clock_s()), 60);
}

// Stands in for a run that wrote both reports: the paths are fixed so that the tests can compare
// whole strings, and the error stays unset.
DiagRunOutcome finished_with(Json report) {
  DiagRunOutcome outcome;
  outcome.run_id = 3;
  outcome.json_path = "/home/u/diagnostics/diagnostic_20260520_140307_42.json";
  outcome.txt_path = "/home/u/diagnostics/diagnostic_20260520_140307_42.txt";
  outcome.report = std::move(report);
  return outcome;
}

TEST(RunDisplay, AFinishedRunLogsSixRecommendationsAndShowsFive) {
  Json recommendations = Json::array();
  // Seven entries are more than the log takes (six) and more than the box takes (five), so both
  // cuts show. Adding a char to a std::string joins them, giving "r1" to "r7".
  for (int i = 1; i <= 7; ++i) recommendations.push_back('r' + std::to_string(i));
  const DiagRunOutcome outcome = finished_with({{"recommendations", recommendations}});

  const std::vector<std::string> lines = auto_diag_saved_lines(outcome);
  // Two path lines and six recommendations; r7 is dropped.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "[diag] report saved -> /home/u/diagnostics/diagnostic_20260520_140307_42.json");
  EXPECT_EQ(lines[1], "[diag] text report saved -> /home/u/diagnostics/diagnostic_20260520_140307_42.txt");
  EXPECT_EQ(lines[2], "[diag] r1");
  EXPECT_EQ(lines[7], "[diag] r6");

  // The empty verdict adds neither text nor a blank line, so the box opens with the first bullet.
  EXPECT_EQ(auto_diag_success_text(outcome, "", "Send it.", true),
            "- r1\n- r2\n- r3\n- r4\n- r5\n\nSend it.\n\nTXT:\n/home/u/diagnostics/diagnostic_20260520_140307_42.txt"
            "\n\nJSON:\n/home/u/diagnostics/diagnostic_20260520_140307_42.json");
  // With the last argument false the bullets go, although the report still holds them; the hint
  // and the paths stay.
  EXPECT_EQ(auto_diag_success_text(outcome, "", "Send it.", false),
            "Send it.\n\nTXT:\n/home/u/diagnostics/diagnostic_20260520_140307_42.txt"
            "\n\nJSON:\n/home/u/diagnostics/diagnostic_20260520_140307_42.json");
}

TEST(RunDisplay, TheVerdictLeadsTheBox) {
  const DiagRunOutcome outcome = finished_with({{"recommendations", {"r1"}}});
  EXPECT_EQ(auto_diag_success_text(outcome, "Likely cause: x\nFirst step: y", "Send it.", true),
            "Likely cause: x\nFirst step: y\n\n- r1\n\nSend it.\n\nTXT:\n/home/u/diagnostics/diagnostic_20260520_140307_42.txt"
            "\n\nJSON:\n/home/u/diagnostics/diagnostic_20260520_140307_42.json");
  // Without bullets, one blank line parts the verdict from the hint; no gap is left where the
  // bullets would be.
  EXPECT_TRUE(auto_diag_success_text(outcome, "Likely cause: x", "Send it.", false).starts_with("Likely cause: x\n\nSend it.\n\nTXT:\n"));
}

TEST(RunDisplay, WithoutRecommendationsOrHintTheBoxBeginsWithThePaths) {
  // A report without the recommendations key must be accepted, and the log then has just the two
  // path lines.
  const DiagRunOutcome outcome = finished_with(Json::object());
  EXPECT_EQ(auto_diag_saved_lines(outcome).size(), 2u);
  EXPECT_TRUE(auto_diag_success_text(outcome, "", "Hint", true).starts_with("Hint\n\nTXT:\n"));
  // The break before "TXT:" is written even when nothing stands ahead of it, so this box begins
  // with two newlines.
  EXPECT_TRUE(auto_diag_success_text(outcome, "", "", true).starts_with("\n\nTXT:\n"));
  // Bullets and an empty hint: three empty lines between the last bullet and "TXT:".
  const DiagRunOutcome one = finished_with({{"recommendations", {"only"}}});
  // The bullets end with "\n\n", the hint adds nothing, and the paths bring their own "\n\n": four
  // newlines in a row.
  EXPECT_TRUE(auto_diag_success_text(one, "", "", true).starts_with("- only\n\n\n\nTXT:\n"));
}

TEST(RunDisplay, FailureLines) {
  // The message is put behind a fixed "runtime_error: " even when it names its own error type. The
  // start failure below passes its text on without that prefix.
  EXPECT_EQ(auto_diag_failure_line("filesystem_error: cannot create directories"),
            "[diag] failed: runtime_error: filesystem_error: cannot create directories");
  EXPECT_EQ(auto_diag_start_failure_line("invalid_argument: bad"),
            "[diag] auto diagnostic could not start: invalid_argument: bad");
}

}  // namespace
}  // namespace brilvane
