#pragma once
// The long stutter sample of a diagnostic run as the analysis judges it: its HID write figures and
// the limits they are held against. The root-cause attribution and the findings use the same
// figures and the same limits, so a run that one calls a sustained HID write issue the other does too.
// Plain values and pure functions; any thread.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "utils/json_convert.h"

namespace brilvane {

// Ambient traces the long sample needs before its write times count as a sustained issue.
inline constexpr int64_t SUSTAINED_HID_WRITE_MIN_TRACES = 8;

// An uncapped output below this rate (Hz) has slowed down, unless it was asked for less.
inline constexpr double LOW_OUTPUT_RATE_HZ = 20.0;
// An output within this share of the rate it was asked for holds that rate (9.5 Hz at 10 Hz does).
inline constexpr double OUTPUT_RATE_TOLERANCE = 0.1;

// The rate below which the output has slowed down when it was asked for `asked_hz` (0.0: unknown):
// LOW_OUTPUT_RATE_HZ, or less when the rate asked for is itself lower.
double low_output_rate_limit_hz(double asked_hz);

// Write and total-send limits of one ambient HID frame, milliseconds; a value at the limit counts.
struct HidWriteLimits {
  double write_ms = 16.0;  // the larger of the two colour-segment write p95s
  double total_ms = 24.0;  // the whole task's send p95
};

// Scene and palette send more mode traffic per frame and get the lower write limit but the higher
// total limit (14.0 / 28.0); every other main mode, empty included, gets 16.0 / 24.0.
HidWriteLimits hid_write_limits(std::string_view main_mode);

// Figures of diagnostics.stutter_probe: the write p95s from its sample's metrics, the rest from its
// output path summary. A skipped or missing probe leaves every figure 0.
struct StutterSample {
  double tx02_p95_ms = 0.0;
  double tx03_p95_ms = 0.0;
  double total_p95_ms = 0.0;
  double gap_p95_ms = 0.0;
  double output_hz = 0.0;
  double observed_fps_cap = 0.0;  // the compatibility cap in force, 0.0 for none
  double hid_refresh_p95_ms = 0.0;
  int64_t trace_count = 0;

  double tx_p95_ms() const { return std::max(tx02_p95_ms, tx03_p95_ms); }
  // The latency test alone: a write or a whole send at or above its limit.
  bool write_slow(const HidWriteLimits& limits) const {
    return tx_p95_ms() >= limits.write_ms || total_p95_ms >= limits.total_ms;
  }
  // A slow sample that also holds enough traces to rule out a single stall.
  bool sustained_write_issue(const HidWriteLimits& limits) const {
    return trace_count >= SUSTAINED_HID_WRITE_MIN_TRACES && write_slow(limits);
  }
  // No compatibility cap was in force, yet the output ran below what it was asked for (`asked_hz`,
  // see diag_output_rate_asked_hz) and below LOW_OUTPUT_RATE_HZ.
  bool output_slowed_down(double asked_hz) const {
    return observed_fps_cap <= 0.0 && output_hz > 0.0 && output_hz < low_output_rate_limit_hz(asked_hz) &&
           trace_count > 0;
  }
};

// The rate the output was asked to hold, Hz: the HID branch tests' cap in force (the output rate
// setting, or a lower automatic cap of the mode), else the output rate in the report's settings;
// 0.0 when the report holds neither. Throws std::invalid_argument for a set value of the wrong kind.
double diag_output_rate_asked_hz(const Json& report);

// The frame-rate cap an observed `fps_cap` stands for: 0.0 (none) when it is not below the run's
// default rate `default_fps` (0.0 when unknown). Earlier versions traced the default rate as the cap
// when none was in force; their reports read the same as today's.
double fps_cap_in_force(double observed_cap, double default_fps);

// Reads the figures from the report's `diagnostics` block (read whether or not the probe is marked
// skipped; the default rate from the HID branch tests). Throws std::invalid_argument for a set value of the wrong kind.
StutterSample read_stutter_sample(const Json& diagnostics);

}  // namespace brilvane
