#include "diag/analysis/findings/findings_context.h"

#include "diag/report_values.h"

namespace brilvane {

namespace {

const Json& trace_metrics_of(const Json& diagnostics, const Json& live_trace) {
  const Json& live_metrics = object_at(live_trace, "metrics");
  // A live sample that timed out has empty metrics; the recent log's trace lines stand in for it.
  return is_set(live_metrics) ? live_metrics : object_at(diagnostics, "recent_trace_metrics");
}

}  // namespace

FindingsContext::FindingsContext(const Json& assembled)
    : report(as_object(assembled, "report")),
      diagnostics(object_at(assembled, "diagnostics")),
      runtime(object_at(assembled, "runtime")),
      main_mode(main_mode_of(assembled)),
      confidence(object_at(assembled, "confidence_summary")),
      transport(object_at(diagnostics, "transport_status")),
      live_trace(object_at(diagnostics, "live_trace")),
      traces(trace_metrics_of(diagnostics, live_trace)),
      hid_refresh_ms(number_at(object_at(traces, "hid_refresh_ms"), "p95_ms")),
      stutter(read_stutter_sample(diagnostics)),
      limits(hid_write_limits(main_mode)) {}

}  // namespace brilvane
