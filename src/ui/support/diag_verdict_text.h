#pragma once
// What the "Diagnosis Complete" box tells the user in the window's language: the verdict of the
// run (the likely area, its confidence and the first thing to do) and how to hand the report to
// support. The report itself stays in Chinese for support staff. Pure functions over the report
// and the active text table; any thread.
#include <QString>

#include "ui/text/text_table.h"
#include "utils/json_convert.h"

namespace brilvane {

// From the report's root_cause_summary: the auto_diag_verdict text with the area and the
// confidence, and on its own line the auto_diag_first_step text with the first step the report's
// next action gives (diag_verdict_step; shown when the table has a text for it): for capture,
// another source only when the report names one worth switching to; for HID output, what the HID
// branch tests' verdict asks. The auto_diag_verdict_timeout text
// for the reduced report of a run that ran out of time; empty for a report with neither. An area
// or a confidence without a text of its own shows as the report stores it.
QString auto_diag_verdict_text(const Json& report, const TextTable& t);

// The hint under the verdict: whether the text report opened in the editor, then, on its own line,
// the request to send it to support, through chat only when the chat has an address.
QString auto_diag_send_text(bool report_opened, bool chat_available, const TextTable& t);

}  // namespace brilvane
