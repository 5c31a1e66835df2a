#pragma once
// Whether screen capture is to blame for what the user sees, and what to switch to. Capture is
// blamed only for the source the user runs, and only where its slowness shows in more than one
// measure, since any one of them is a short sample that a busy moment can spoil: its benchmark row,
// the other benchmark rows on its X11 back-end (the same path measured again), the running
// output's own captures (longer than a frame's budget on average: one slow grab among a few, such
// as the first after a start, does not make the output miss its rate) and the strip's rate in the
// long sample. The output's own captures are read from the largest sample of them the run has
// (the long sample's, not the live trace's four or five), and clear capture only where even the
// slowest of them took a twentieth or less of what the benchmark's grabs on the path in use took:
// the benchmark then measured a busy moment, not the path as the output runs it (a busy machine
// slows a benchmark and its re-measures alike, and the strip for reasons of its own). Captures
// that met the same slowness, even in part, clear nothing, however few of them did: an X server
// that stalls holds up only the grabs that meet a stall, and on a still screen most of the
// output's captures hand back the kept frame without asking the server at all, so that an 8 s
// sample may hold no more than four grabs. A source whose shared-memory
// back-end failed with nothing left to grab on is broken, not slow, and is blamed on that alone. A
// slow row of a source that is not in use is reported for reference, never blamed, and the advice
// never names the source in use or another source on the same X11 back-end. Pure function of the
// report; any thread.
#include <string>
#include <vector>

#include "utils/json_convert.h"

namespace brilvane {

// The running output's captures taking longer than this many milliseconds on average (35.0 itself
// is not slow) leave it less than a frame's budget at 30 Hz: capture slows the output.
inline constexpr double SLOW_OUTPUT_CAPTURE_AVG_MS = 35.0;
// The output's captures clear capture only where the slowest of them took at most this share of
// the largest 95th percentile of the benchmark's rows on the path in use (inclusive).
inline constexpr double FAST_OUTPUT_CAPTURE_SHARE = 0.05;

struct CaptureBlame {
  // The capture source the user runs: runtime.capture_source, else diagnostics.capture_status's
  // source, else "auto"; trimmed and lower-cased.
  std::string source_in_use;
  // Its X11 back-end ("X11 SHM", "X11 GetImage"): of its benchmark row's status, else of the
  // running output's capture status; empty when neither names one.
  std::string backend_in_use;
  // diag_capture_slow_sources of the benchmark, in its order, at slow_capture_p95_limit_ms of the
  // rate asked for.
  std::vector<std::string> slow;
  // The source in use is among `slow`.
  bool in_use_slow = false;
  // Of that, its shared-memory back-end failed with no working back-end left to grab on.
  bool in_use_broken = false;
  // Every other benchmark row on backend_in_use is among `slow` too (false when there is none).
  bool same_path_slow = false;
  // The largest 95th percentile of the benchmark rows of the source in use and of the other rows
  // on backend_in_use (0.0 for none).
  double path_p95_ms = 0.0;
  // The running output's mean and slowest capture time, from the capture_ms of the sample that
  // counted most captures: the long sample (diagnostics.stutter_probe.sample), the live trace,
  // the recent log's trace lines, preferred in that order at equal counts (0.0 when none has).
  double output_capture_avg_ms = 0.0;
  double output_capture_max_ms = 0.0;
  // Those captures were measured at all (a count above 0).
  bool output_captures_measured = false;
  // The strip's rate in the long sample, and the rate it was to hold (diag_output_rate_asked_hz, or
  // the long sample's compatibility cap when one was in force); 0.0 when unknown.
  double strip_hz = 0.0;
  double expected_hz = 0.0;
  // The benchmarked sources worth switching to, each as "<source>=<X11 back-end>" joined by ", "
  // in the benchmark's order: not slow, not the source in use, on a real X11 back-end other than
  // `backend_in_use`. Empty when there is none.
  std::string choices;

  // The output misses its rate because of capture: its captures alone take longer than
  // SLOW_OUTPUT_CAPTURE_AVG_MS on average.
  bool output_slowed() const;
  // The output's captures were measured, are not slow, and even the slowest of them took at most
  // FAST_OUTPUT_CAPTURE_SHARE of path_p95_ms.
  bool output_fast() const;
  // The strip ran below the rate it was to hold by more than OUTPUT_RATE_TOLERANCE of it.
  bool strip_slowed() const;
  // How many of the four measures show capture slow: the source's benchmark row, its back-end's
  // other rows, the output's captures, the strip's rate.
  int slow_measures() const;
  // Capture is to blame: the source in use is broken, or two measures or more show it slow and the
  // output's own captures do not show it far faster than the benchmark did.
  bool blamed() const { return in_use_broken || (slow_measures() >= 2 && !output_fast()); }

  // For support staff (Chinese, as the report's other texts): the source in use with its back-end,
  // what is slow about it, and the slow rows ("当前采集源=auto（X11 SHM），benchmark 偏慢，运行中采集
  // avg=44.800ms；偏慢后端: auto, wgc").
  std::string evidence_text() const;
  // What the user is to try: another source from `choices`, or, when there is none, to lighten the
  // screen's load; a phrase that follows "让客户".
  std::string switch_advice() const;
};

// Reads runtime.capture_source and diagnostics.capture_status, capture_benchmark, live_trace,
// recent_trace_metrics and stutter_probe, and the rate asked for (diag_output_rate_asked_hz).
// Missing parts read as empty; a set value of the wrong kind throws std::invalid_argument.
CaptureBlame diag_capture_blame(const Json& report);

}  // namespace brilvane
