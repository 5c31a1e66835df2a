#include "diag/analysis/capture_slow_sources.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "diag/report_values.h"
#include "engine/capture_backend_label.h"

namespace brilvane {
namespace {

// The sampler's name for its duplication (shared-memory) back-end.
constexpr const char* DUPLICATION_BACKEND = "dxcam";

// The error of the source's duplication back-end; empty when it had none.
std::string duplication_error(const Json& result) {
  return text_at(object_at(result, "status"), "dxcam_last_error");
}

// The X11 back-end the source's sampler ended on: empty when it grabs nothing real.
std::string working_backend(const Json& result) { return x11_backend_of(object_at(result, "status")); }

}  // namespace

std::string x11_backend_of(const Json& status) {
  const std::string label = capture_backend_label(text_at(status, "backend"));
  return label.starts_with("X11 ") ? label : std::string();
}

double slow_capture_p95_limit_ms(double asked_hz) {
  if (!std::isfinite(asked_hz) || asked_hz <= 0.0) return SLOW_CAPTURE_SOURCE_P95_MS;
  return std::min(SLOW_CAPTURE_SOURCE_P95_MS, SLOW_CAPTURE_SOURCE_FRAME_SHARE * 1000.0 / asked_hz);
}

std::vector<std::string> diag_capture_slow_sources(const Json& capture, double p95_limit_ms) {
  std::vector<std::string> slow;
  for (const auto& [source, entry] : as_object(capture, "capture_benchmark").items()) {
    const Json& result = as_object(entry, source);
    // Tested in this order; the first sign that holds decides.
    const bool is_slow = is_set(member(result, "timeout")) ||
                         number_at(object_at(result, "latency"), "p95_ms") > p95_limit_ms ||
                         diag_capture_source_broken(result);
    if (is_slow) slow.push_back(source);
  }
  return slow;
}

bool diag_capture_source_broken(const Json& result) {
  return !duplication_error(result).empty() && working_backend(result).empty();
}

std::vector<CaptureFallback> diag_capture_fallback_sources(const Json& capture) {
  std::vector<CaptureFallback> fallbacks;
  for (const auto& [source, entry] : as_object(capture, "capture_benchmark").items()) {
    const Json& result = as_object(entry, source);
    CaptureFallback fallback{source, duplication_error(result), working_backend(result)};
    const bool fell_back = !fallback.backend.empty() && fallback.backend != capture_backend_label(DUPLICATION_BACKEND);
    if (!fallback.error.empty() && fell_back) fallbacks.push_back(std::move(fallback));
  }
  return fallbacks;
}

}  // namespace brilvane
