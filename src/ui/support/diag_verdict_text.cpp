/*
 * Turns the diagnosis report into the lines shown to the user, taking every sentence from the text
 * table by key. All report reads sit in one try block, so a malformed value anywhere gives an
 * empty verdict instead of a partial one.
 */
#include "ui/support/diag_verdict_text.h"

#include <stdexcept>
#include <string>

#include "diag/analysis/verdict_step.h"
#include "diag/report_values.h"

namespace brilvane {

QString auto_diag_verdict_text(const Json& report, const TextTable& t) {
  std::string area, confidence, step_key;
  try {
    // Tested before the summary is read, so a timed-out report gets its text whatever its root
    // cause holds.
    if (flag_at(report, "timed_out")) return t.text("auto_diag_verdict_timeout");
    const Json& root_cause = object_at(report, "root_cause_summary");
    area = text_at(root_cause, "likely_area");
    confidence = text_at(root_cause, "confidence");
    // The first step is the report's own advice, which for some areas other measurements decide.
    step_key = "diag_step_" + diag_verdict_step(report);
  } catch (const std::invalid_argument&) {
    return {};  // not a report this program wrote: no verdict to show
  }
  if (area.empty()) return {};
  QString text = fill_placeholders(t.text("auto_diag_verdict"),
                                   {{"area", t.text("diag_area_" + area, qtext(area))},
                                    {"confidence", t.text("diag_confidence_" + confidence, qtext(confidence))}});
  // A step key the table does not have drops the whole second line, not just the action in it.
  if (t.contains(step_key)) text += "\n" + fill_placeholders(t.text("auto_diag_first_step"), {{"action", t.text(step_key)}});
  return text;
}

QString auto_diag_send_text(bool report_opened, bool chat_available, const TextTable& t) {
  return t.text(report_opened ? "auto_diag_send_hint" : "auto_diag_open_failed") + "\n" +
         t.text(chat_available ? "auto_diag_send_chat" : "auto_diag_send_report");
}

}  // namespace brilvane
