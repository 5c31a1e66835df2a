#pragma once
// Probes of the machine and of the running process: timer jitter, the process's CPU use, its
// handle count (on Linux: its open descriptors) and which program runs from where.
//
// They change nothing and take no locks; the sleeping ones block the calling thread (the
// diagnostic run's report thread) for about their duration. Any thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/process_usage.h"
#include "utils/json_convert.h"

namespace brilvane {

// DiagTimerJitter of measured sleep lengths: {"target_ms" (interval_s x 1000, 3 decimals),
// "samples" (DiagMsSummary), "over_16ms", "over_33ms", "over_50ms" (lengths strictly above)}.
Json diag_timer_jitter_record(double interval_s, const std::vector<double>& lengths_ms);

// Sleeps max(0.001, interval_s) over and over for max(0.2, duration_s) seconds and reports how long
// each round really took. A `stopped` that turns true ends the rounds early (the owner is going away).
inline constexpr double TIMER_JITTER_S = 1.8;
inline constexpr double TIMER_JITTER_INTERVAL_S = 0.005;
Json diag_timer_jitter(double duration_s = TIMER_JITTER_S, double interval_s = TIMER_JITTER_INTERVAL_S,
                       const std::function<bool()>& stopped = {});

// DiagProcessCpu of one sample: {"sample_s" (wall time, at least 0.001, 3 decimals),
// "process_cpu_one_core_percent", "process_cpu_total_percent" (1 decimal; the total divided by
// `processors`, taken as 1 when not positive), "active_threads"}.
Json diag_process_cpu_record(double wall_s, const ProcessCpuTimes& before, const ProcessCpuTimes& after, int processors,
                             int active_threads);

// Measures the process's CPU use over a sleep of max(0.2, duration_s) seconds. `active_threads`
// counts the calling process's main thread and its own live worker threads.
Json diag_process_cpu_sample(double duration_s = 0.7);

// The number of descriptors the process holds open; 0 when it cannot be read.
int64_t diag_process_handle_count();

// DiagRuntimeIdentity: {"frozen" false, "sys_executable", "sys_argv" (the executable's full path,
// then the arguments), "app_base_dir", "user_data_dir", "bundled_variant_config_path",
// "bundled_variant_config_exists", "main_window_module" (the executable: the window is built in)}.
Json diag_runtime_identity();

}  // namespace brilvane
