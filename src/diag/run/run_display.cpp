/*
 * Formats a finished or failed diagnostic run as text, and turns the probe clock into a deadline
 * and a countdown. The debug lines and the message text read recommendations through one helper,
 * then each cuts the list to its own limit. Nothing is stored between calls, so the caller keeps
 * the deadline and must pass a current time from the same clock.
 */
#include "diag/run/run_display.h"

#include <algorithm>
#include <cmath>

#include "diag/probes/probe_clock.h"
#include "diag/report_values.h"

namespace brilvane {
namespace {

// The report's recommendations as texts; none when the run has no report or the report none.
std::vector<std::string> recommendations_of(const DiagRunOutcome& outcome) {
  // The order matters: the report is dereferenced only once present, and searched by key only once
  // known to be an object.
  if (!outcome.report || !outcome.report->is_object() || !outcome.report->contains("recommendations")) return {};
  std::vector<std::string> texts;
  const Json& list = outcome.report->at("recommendations");
  // A value that is not an array counts as no recommendations.
  if (list.is_array()) {
    for (const Json& entry : list) texts.push_back(display_text(entry));
  }
  return texts;
}

std::string path_text(const std::optional<std::filesystem::path>& path) { return path ? path->string() : ""; }

}  // namespace

double auto_diag_clock_s() { return probe_clock_s(); }

double auto_diag_deadline_s(int timeout_s) { return auto_diag_clock_s() + timeout_s; }

int auto_diag_seconds_left(double deadline_s, double now_s) {
  const double left = std::nearbyint(deadline_s - now_s);  // the default rounding mode: half to even
  // The cap keeps the cast within int range; NaN fails the comparison and gives 0.
  return left > 0.0 ? static_cast<int>(std::min(left, 1e9)) : 0;
}

std::vector<std::string> auto_diag_saved_lines(const DiagRunOutcome& outcome) {
  std::vector<std::string> lines{"[diag] report saved -> " + path_text(outcome.json_path),
                                 "[diag] text report saved -> " + path_text(outcome.txt_path)};
  const std::vector<std::string> recommendations = recommendations_of(outcome);
  const size_t logged = std::min(recommendations.size(), AUTO_DIAG_LOGGED_RECOMMENDATIONS);
  for (size_t i = 0; i < logged; ++i) lines.push_back("[diag] " + recommendations[i]);
  return lines;
}

std::string auto_diag_success_text(const DiagRunOutcome& outcome, std::string_view verdict, std::string_view send_hint,
                                   bool with_recommendations) {
  std::vector<std::string> bullets = with_recommendations ? recommendations_of(outcome) : std::vector<std::string>{};
  // Taking the minimum means resize only shrinks: 8 entries become 5, while 2 stay 2 without empty
  // bullets being added.
  bullets.resize(std::min(bullets.size(), AUTO_DIAG_SHOWN_RECOMMENDATIONS));
  for (std::string& bullet : bullets) bullet.insert(0, "- ");
  std::string text(verdict);
  if (!text.empty()) text += "\n\n";
  text += join_texts(bullets, "\n");
  // Without bullets, the hint follows the verdict's blank line directly.
  if (!bullets.empty()) text += "\n\n";
  text.append(send_hint);
  text += "\n\nTXT:\n" + path_text(outcome.txt_path) + "\n\nJSON:\n" + path_text(outcome.json_path);
  return text;
}

std::string auto_diag_failure_line(std::string_view error) {
  return "[diag] failed: runtime_error: " + std::string(error);
}

std::string auto_diag_start_failure_line(std::string_view error) {
  return "[diag] auto diagnostic could not start: " + std::string(error);
}

}  // namespace brilvane
