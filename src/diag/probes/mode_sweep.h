#pragma once
// The four-mode sweep: the monitor strip is measured in screen, music, palette and scene mode in
// turn on the running output loop, each mode graded against its frame budget, and the modes
// compared, so that a slowdown of one mode while screen mode runs well shows.
//
// DiagModeSweep: {"skipped" false, "target_group" "monitor_strip", "modes" (mode -> DiagProbeRun
// {"label", "sample", "summary"}), "comparison" (DiagModeSweepComparison)}.
// DiagModeSweepSummary: the ten keys of DiagOutputPathSummary (observed_fps_cap rounded to 3
// decimals), then mode, expected_hz, frame_budget_ms, ambient_tx_p95_ms, budget_load, risk_level
// ("normal", "elevated", "high"), slow.
// DiagModeSweepComparison: {"valid_modes" (sorted), "elevated_modes", "slow_modes" (sweep order),
// "fastest_mode", "slowest_mode", "screen_usable_baseline", "mode_specific"}.
#include <array>
#include <string_view>

#include "diag/probes/controller_state.h"
#include "diag/probes/probe_runtime.h"
#include "diag/probes/probe_target.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr std::array<const char*, 4> SWEEP_MODES = {"screen", "music", "palette", "scene"};
inline constexpr double SWEEP_SWITCH_SETTLE_S = 0.35;
inline constexpr double SWEEP_RESTORE_SETTLE_S = 0.15;

// The frame rate a mode is graded against when no cap was observed: 10.0 for every mode.
double diag_mode_expected_hz(std::string_view mode);

// Grades one mode's sample (null or empty counts as empty). A mode without ambient traces is
// "normal" whatever its times. Pure.
Json diag_mode_sweep_item_summary(std::string_view mode, const Json& sample);

// Compares the sweep's "modes" (null or empty counts as empty; missing keys read as defaults). Pure.
Json diag_mode_sweep_comparison(const Json& modes);

// Runs the sweep when the runtime says the controller runs, else returns the DiagSkip
// "controller_not_running" with empty "modes" and touches nothing. Whatever ends it, the group
// states it changed are put back (diag_restore_controller_state) and it pauses 0.15 s; an error
// then reaches the caller and no record is returned. A second sweep on the same target waits for
// the first one to put the states back. Blocks for about eight seconds.
Json diag_collect_mode_sweep(ProbeTarget& target, const DiagProbeRuntime& runtime, const DiagModeProfiles& profiles);

}  // namespace brilvane
