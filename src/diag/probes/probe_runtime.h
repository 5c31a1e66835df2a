#pragma once
// What the diagnostic run hands to the probes that drive the running controller, and the record
// of a probe (or one run inside a probe) that did not run.
#include <string>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// DiagProbeRuntime: the controller's running flag when the step starts, and the main UI mode when
// the diagnosis started ("screen", "music", "palette", "scene"; empty when unknown).
struct DiagProbeRuntime {
  bool controller_running = false;
  std::string main_mode;
};

// DiagSkip: {"skipped": true, "reason": reason}, followed by an empty record under `empty_key`
// when one is given (the "tests" or "modes" of a whole probe's skip record).
Json diag_skip(std::string_view reason, const char* empty_key = nullptr);

// DiagProbeRun: {"label", "sample", "summary"}, one test run inside a probe's record.
Json diag_probe_run(std::string label, Json sample, Json summary);

// The main mode trimmed and lower-cased, as the probes compare it.
std::string normalized_main_mode(const DiagProbeRuntime& runtime);

}  // namespace brilvane
