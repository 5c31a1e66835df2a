/*
 * Fills the report in place: each assignment hands the same report to the next step, so moving a
 * line would let a step run before its input exists.
 */
#include "diag/analysis/report_analysis.h"

#include "diag/analysis/confidence_summary.h"
#include "diag/analysis/findings/findings_build.h"
#include "diag/analysis/recommendations.h"
#include "diag/analysis/root_cause.h"

namespace brilvane {

void add_report_analysis(Json& report) {
  report["confidence_summary"] = diag_confidence_summary(report);
  report["root_cause_summary"] = diag_root_cause_summary(report);
  report["findings"] = build_auto_diag_findings(report);
  report["recommendations"] = recommendations_from_findings(report["findings"]);
}

}  // namespace brilvane
