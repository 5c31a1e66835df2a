/*
 * Reads the report into one context, passes it through the rule groups in turn and returns the
 * list they filled.
 */
#include "diag/analysis/findings/findings_build.h"

#include <utility>

#include "diag/analysis/findings/findings_context.h"

namespace brilvane {

Json build_auto_diag_findings(const Json& report) {
  FindingsContext context(report);
  add_timer_and_capture_findings(context);
  add_hid_candidate_findings(context);
  add_hid_write_findings(context);
  add_long_probe_findings(context);
  add_isolation_findings(context);
  add_closing_findings(context);
  // A member of a local is not moved implicitly on return; without std::move the list would be
  // copied.
  return std::move(context.findings);
}

}  // namespace brilvane
