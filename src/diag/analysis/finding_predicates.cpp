/*
 * Answers yes/no questions about report records by searching for a first match, so empty lists and
 * records give false.
 */
#include "diag/analysis/finding_predicates.h"

#include <algorithm>

#include "diag/report_values.h"

namespace brilvane {

bool diag_any_problem_finding(const Json& findings) {
  const Json& list = as_list(findings, "findings");
  return std::any_of(list.begin(), list.end(), [](const Json& finding) {
    const Json& severity = member(finding, "severity");
    // A severity that is not text is passed over as no problem, and so is "info" or "normal".
    return severity.is_string() && (severity == "critical" || severity == "suspect");
  });
}

bool diag_is_risky_hid_text(std::string_view low) {
  // The search is case-sensitive: "usb receiver" matches, "USB Receiver" does not.
  return std::any_of(RISKY_HID_TOKENS.begin(), RISKY_HID_TOKENS.end(),
                     [low](std::string_view token) { return low.find(token) != std::string_view::npos; });
}

bool diag_has_primary_only_conclusion(const Json& conclusions) {
  const Json& list = as_list(conclusions, "isolation_conclusions");
  return std::any_of(list.begin(), list.end(), [](const Json& conclusion) {
    return text_at(conclusion, "name") == "primary_hid_only_trace";
  });
}

bool diag_any_hid_write_trace(const Json& metrics) {
  // The first metric with a set count ends the search, leaving the later ones unread.
  for (const char* metric : {"ambient_gap_ms", "ambient_tx02_ms", "ambient_tx03_ms"}) {
    if (is_set(member(object_at(metrics, metric), "count"))) return true;
  }
  return false;
}

}  // namespace brilvane
