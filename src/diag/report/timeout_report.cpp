/*
 * Fills one JSON object block by block from the run's snapshot, the host facts and the log
 * sources, in the order the report shows its keys.
 */
#include "diag/report/timeout_report.h"

#include "app/startup/session_files.h"

namespace brilvane {

Json diag_timeout_report(const Json& snapshot, int timeout_s, bool controller_running, const DiagHostFacts& facts,
                         const DiagLogSources& logs) {
  Json report = Json::object();
  report["schema_version"] = 1;
  report["created_at"] = local_iso_time();
  report["timed_out"] = true;
  report["timeout_s"] = timeout_s;
  report["app"] = diag_app_record(facts);
  report["platform"] = diag_platform_record(facts);
  report["runtime"] = diag_runtime_head(controller_running, snapshot, facts.runtime_log_enabled);
  report["settings"] = diag_settings_record(snapshot);
  Json diagnostics = Json::object();
  diagnostics["timeout"] = true;
  // The logs are read at this call. The runner makes it before the collection starts, so lines
  // that the collection logs later are not in this tail.
  diagnostics["recent_log_tail"] = recent_log_tail(recent_log_lines(logs, TIMEOUT_REPORT_RUNTIME_LOG_LINES));
  report["diagnostics"] = std::move(diagnostics);
  report["recommendations"] = TIMEOUT_REPORT_RECOMMENDATIONS;
  return report;
}

}  // namespace brilvane
