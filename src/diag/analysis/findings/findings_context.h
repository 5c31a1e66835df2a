#pragma once
// What the rule groups of the findings build share: the report's blocks, the values more than one
// group reads, and the list they append to; and the rule groups themselves, in the order the build
// runs them. Internal to the findings build.
#include <string>
#include <utility>

#include "diag/analysis/stutter_sample.h"
#include "utils/json_convert.h"

namespace brilvane {

// The report's blocks and the values more than one rule group reads. The rule groups append to
// `findings`; everything else stays as the constructor read it. The references point into the
// report, which must outlive the context.
struct FindingsContext {
  explicit FindingsContext(const Json& assembled);

  Json findings = Json::array();
  const Json& report;
  const Json& diagnostics;
  const Json& runtime;
  const std::string main_mode;  // trimmed, lower-cased
  const Json& confidence;       // the report's confidence_summary
  const Json& transport;        // diagnostics.transport_status
  const Json& live_trace;       // diagnostics.live_trace
  // The live sample's metrics when they are set, else the metrics of the recent log's trace lines.
  const Json& traces;
  const double hid_refresh_ms;  // traces.hid_refresh_ms.p95_ms
  const StutterSample stutter;
  const HidWriteLimits limits;  // of main_mode

  void add(Json finding) { findings.push_back(std::move(finding)); }
};

// The rule groups, in the order the build runs them.
void add_timer_and_capture_findings(FindingsContext& context);
void add_hid_candidate_findings(FindingsContext& context);
void add_hid_write_findings(FindingsContext& context);
void add_long_probe_findings(FindingsContext& context);
void add_isolation_findings(FindingsContext& context);
void add_closing_findings(FindingsContext& context);

}  // namespace brilvane
