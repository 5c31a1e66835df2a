#include "diag/analysis/capture_slow_sources.h"

#include "diag/report_values.h"

namespace brilvane {

std::vector<std::string> diag_capture_slow_sources(const Json& capture) {
  std::vector<std::string> slow;
  for (const auto& [source, entry] : as_object(capture, "capture_benchmark").items()) {
    const Json& result = as_object(entry, source);
    // Tested in this order; the first sign that holds decides.
    const bool is_slow = is_set(member(result, "timeout")) ||
                         number_at(object_at(result, "latency"), "p95_ms") > SLOW_CAPTURE_P95_MS ||
                         is_set(member(object_at(result, "status"), "dxcam_last_error"));
    if (is_slow) slow.push_back(source);
  }
  return slow;
}

}  // namespace brilvane
