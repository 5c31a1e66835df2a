#pragma once
// The stutter probe: the longest look at the running output path, a trace sample of several
// seconds (BRILVANE_STUTTER_PROBE_S, default 8, 4 .. 20) so that rare stalls of the HID output
// show up.
//
// DiagStutterProbe: {"skipped" false, "duration_s" (the length asked for), "sample" (at most 240
// lines), "summary" (DiagOutputPathSummary)}.
#include <optional>
#include <string>

#include "diag/probes/probe_runtime.h"
#include "diag/probes/probe_target.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr const char* STUTTER_PROBE_ENV = "STUTTER_PROBE_S";  // BRILVANE_ (or QUORVALE_) before it
inline constexpr double STUTTER_PROBE_DEFAULT_S = 8.0;
inline constexpr double STUTTER_PROBE_MIN_S = 4.0;
inline constexpr double STUTTER_PROBE_MAX_S = 20.0;
inline constexpr int64_t STUTTER_PROBE_MAX_LINES = 240;

// The probe length for the variable's value (none: unset): the whole trimmed text read as a
// decimal real, clamped to 4 .. 20 (not-a-number gives 20); 8.0 when it is no number. Pure.
double stutter_probe_duration_for(const std::optional<std::string>& value);

// The probe length from the environment, read afresh at every call.
double diag_stutter_probe_duration_s();

// Collects for the probe length when the runtime says the controller runs, else returns the
// DiagSkip "controller_not_running" at once. Errors of the collection reach the caller.
Json diag_collect_stutter_probe(ProbeTarget& target, const DiagProbeRuntime& runtime);

}  // namespace brilvane
