#pragma once
// The four-mode sweep: the monitor strip is measured in screen, music, palette and scene mode in
// turn on the running output loop, each mode graded against its frame budget, and the modes
// compared, so that a slowdown of one mode while screen mode runs well shows.
//
// DiagModeSweep: {"skipped" false, "target_group" "monitor_strip", "modes" (mode -> DiagProbeRun
// {"label", "sample", "summary"}), "comparison" (DiagModeSweepComparison)}.
// DiagModeSweepSummary: the ten keys of DiagOutputPathSummary (observed_fps_cap rounded to 3
// decimals), then mode, expected_hz, frame_budget_ms, ambient_tx_p95_ms, budget_load, risk_level
// ("normal", "elevated", "high"), slow, rescan_held_send_ms (the longest wait of a send set aside
// because a background rescan held it up, 0.0 for none).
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

// The sample without the sends that a traced background rescan held up for HELD_SEND_FRAME_SHARE of
// a frame or more (rescan_holds.h; the frame of the rate the strip was asked to run at: the cap its
// lines show in force, else `asked_hz`, else diag_mode_expected_hz), made again from its other
// lines; the sample itself when it has none. `longest_wait_ms` is set to the longest wait set
// aside. A rescan comes every second whatever the mode, and holds up the one send it meets: the
// mode is not slow for it. Pure.
Json diag_mode_sample_without_rescan_holds(const Json& sample, double asked_hz, double& longest_wait_ms);

// Grades one mode's sample (null or empty counts as empty) without the sends a rescan held up, of
// a strip asked to run at `asked_hz` (the output rate, 0.0 when unknown). A mode without ambient
// traces is "normal" whatever its times. Pure.
Json diag_mode_sweep_item_summary(std::string_view mode, const Json& sample, double asked_hz);

// Compares the sweep's "modes" (null or empty counts as empty; missing keys read as defaults). Pure.
Json diag_mode_sweep_comparison(const Json& modes);

// Runs the sweep when the runtime says the controller runs, else returns the DiagSkip
// "controller_not_running" with empty "modes" and touches nothing. Whatever ends it, the group
// states it changed are put back (diag_restore_controller_state) and it pauses 0.15 s; an error
// then reaches the caller and no record is returned. A second sweep on the same target waits for
// the first one to put the states back. Each mode is graded against the controller's output rate.
// Blocks for about eight seconds.
Json diag_collect_mode_sweep(ProbeTarget& target, const DiagProbeRuntime& runtime, const DiagModeProfiles& profiles);

}  // namespace brilvane
