/*
 * Builds the skip and run records and brings the main mode into one comparable form, so that "
 * Screen " matches "screen".
 */
#include "diag/probes/probe_runtime.h"

#include <utility>

namespace brilvane {

Json diag_skip(std::string_view reason, const char* empty_key) {
  Json skip = Json::object();
  skip["skipped"] = true;
  skip["reason"] = std::string(reason);
  if (empty_key) skip[empty_key] = Json::object();
  return skip;
}

// The parts are taken by value and moved in, so a caller passing temporaries does not copy a whole
// sample.
Json diag_probe_run(std::string label, Json sample, Json summary) {
  Json run = Json::object();
  run["label"] = std::move(label);
  run["sample"] = std::move(sample);
  run["summary"] = std::move(summary);
  return run;
}

std::string normalized_main_mode(const DiagProbeRuntime& runtime) { return lower(trim(runtime.main_mode)); }

}  // namespace brilvane
