#pragma once
// Live trace samples of the running output path (DiagTraceSample).
//
// A sample is a record with the keys duration_s (the requested length, rounded to 3 decimals),
// line_count, lines (the collected trace lines of every tag, in arrival order, at most the line
// cap), metrics (a DiagMsSummary per metric of TRACE_METRICS), then, for a sample collected from
// the controller, ambient_sends and ambient_send_span_s (the sends the strip got while the lines
// were collected, and the seconds they were collected for, 3 decimals), then effective_hz
// (DiagEffectiveHz) and, for samples taken under overrides only, overrides (a copy of the
// overrides as passed).
//
// The collecting functions block the calling thread (a probe runner's worker) for the sample's
// length; they only sleep while the controller's threads hand in the lines, and throw
// DiagRunStopped within a poll step once the target is stopped. Whatever ends them, the trace
// receiver and the override fields are given back first.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diag/probes/probe_target.h"
#include "utils/json_convert.h"

namespace brilvane {

// A collection waits at least this long, whatever length it records.
inline constexpr double MIN_TRACE_COLLECTION_S = 0.5;
// The shortest warm-up under overrides, and the pause after they are put back.
inline constexpr double MIN_OVERRIDE_WARMUP_S = 0.05;
inline constexpr double OVERRIDE_SETTLE_S = 0.08;

// The sends the strip got while a sample was collected, and over how many seconds.
struct StripSendCount {
  uint64_t sends = 0;
  double span_s = 0.0;
};

// The sample record of `lines` collected over `duration_s` (without overrides), with the strip's
// sends meanwhile when they were counted. Pure.
Json diag_trace_sample(double duration_s, std::vector<std::string> lines,
                       std::optional<StripSendCount> sends = std::nullopt);

// Borrows the controller's trace receiver for max(0.5, duration_s) seconds and returns the sample
// of the lines that arrived (at most `max_lines`).
Json collect_live_traces(ProbeTarget& target, double duration_s = 2.2, int64_t max_lines = 80);

struct OverrideSampleOptions {
  double duration_s = 2.0;
  double warmup_s = 0.25;
  int64_t max_lines = 80;
  // Collect from before the flush, so that a one-shot frame the flush brings (palette mode sends a
  // single frame after the mode is announced again) is in the sample; the warm-up's lines then are too.
  bool collect_from_flush = false;
};

// Sets the override fields of `overrides` (name -> value; std::invalid_argument for an unknown
// name, before anything changes), drops the pending HID output and forces the set-mode report
// when any field is named, waits max(0.05, warmup_s), collects a sample and adds `overrides` to it
// as its last key. The fields are then put back and the call pauses 0.08 s, also when it fails.
Json collect_live_traces_with_overrides(ProbeTarget& target, const Json& overrides,
                                        const OverrideSampleOptions& options = {});

}  // namespace brilvane
