/*
 * Measures the running process and puts the figures into Json records. The jitter and CPU probes
 * are split in two: a sampler that sleeps and reads clocks, and a record function that only does
 * arithmetic on the numbers it is given, so the same inputs give the same record. The samplers
 * block their caller while they sleep. The identity record needs no timing; it gathers paths and
 * arguments and checks whether one config file exists.
 */
#include "diag/probes/system_probes.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/controller/timed_thread.h"
#include "diag/probes/ms_summary.h"
#include "diag/probes/probe_clock.h"
#include "utils/decimal_round.h"
#include "platform/open_files.h"
#include "platform/process_self.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

// Strictly above, so a sleep of exactly 16.0 ms is not counted as over 16. The three limits
// overlap: a 40 ms sleep counts as over 16 and over 33.
int64_t count_above(const std::vector<double>& values, double limit) {
  return std::count_if(values.begin(), values.end(), [limit](double v) { return v > limit; });
}

}  // namespace

Json diag_timer_jitter_record(double interval_s, const std::vector<double>& lengths_ms) {
  Json record = Json::object();
  record["target_ms"] = round_decimals(interval_s * 1000.0, 3);
  record["samples"] = diag_ms_summary(lengths_ms);
  record["over_16ms"] = count_above(lengths_ms, 16.0);
  record["over_33ms"] = count_above(lengths_ms, 33.0);
  record["over_50ms"] = count_above(lengths_ms, 50.0);
  return record;
}

Json diag_timer_jitter(double duration_s, double interval_s, const std::function<bool()>& stopped) {
  std::vector<double> lengths_ms;
  const double deadline = probe_clock_s() + std::max(0.2, duration_s);
  double previous = probe_clock_s();
  // Both conditions are checked only between sleeps, so the last round can run past the deadline
  // and a stop takes effect after the current sleep. If `stopped` is true from the start, the
  // record is made from no lengths.
  while (probe_clock_s() < deadline && !(stopped && stopped())) {
    probe_sleep(std::max(0.001, interval_s));
    const double now = probe_clock_s();
    // Measured from one wake-up to the next, so the loop's own work between sleeps is part of the
    // length.
    lengths_ms.push_back((now - previous) * 1000.0);
    previous = now;
  }
  return diag_timer_jitter_record(interval_s, lengths_ms);
}

Json diag_process_cpu_record(double wall_s, const ProcessCpuTimes& before, const ProcessCpuTimes& after, int processors,
                             int active_threads) {
  // The floor keeps the division below from meeting a zero or negative wall time.
  const double wall = std::max(0.001, wall_s);
  const double used = (after.user_s + after.system_s) - (before.user_s + before.system_s);
  // For example, 1.4 s of CPU time over 0.7 s of wall time is 200 percent of one core, and 25
  // percent of the machine with 8 processors.
  const double one_core_percent = used / wall * 100.0;
  Json record = Json::object();
  record["sample_s"] = round_decimals(wall, 3);
  record["process_cpu_one_core_percent"] = round_decimals(one_core_percent, 1);
  record["process_cpu_total_percent"] = round_decimals(one_core_percent / std::max(1, processors), 1);
  record["active_threads"] = active_threads;
  return record;
}

Json diag_process_cpu_sample(double duration_s) {
  const int processors = logical_processor_count();
  // The wall clock is read just before the CPU times here and again after the sleep, so both spans
  // are shifted alike and stay comparable.
  const double wall0 = probe_clock_s();
  const ProcessCpuTimes cpu0 = process_cpu_times();
  probe_sleep(std::max(0.2, duration_s));
  const double wall1 = probe_clock_s();
  const ProcessCpuTimes cpu1 = process_cpu_times();
  // The main thread is no TimedThread; every worker the application starts is one.
  const int active_threads = 1 + TimedThread::running_bodies();
  return diag_process_cpu_record(wall1 - wall0, cpu0, cpu1, processors, active_threads);
}

int64_t diag_process_handle_count() { return open_descriptor_count(); }

Json diag_runtime_identity() {
  const std::string executable = current_executable_path();
  Json argv = Json::array({executable});
  for (const std::string& argument : current_arguments()) argv.push_back(argument);
  const std::filesystem::path variant_config = bundled_config_dir() / "build_variant.json";
  std::error_code error;
  // With the error_code overload a failed check is reported as a missing file instead of throwing
  // out of the probe.
  const bool variant_config_exists = std::filesystem::exists(variant_config, error) && !error;

  Json identity = Json::object();
  identity["frozen"] = false;
  identity["sys_executable"] = executable;
  identity["sys_argv"] = std::move(argv);
  identity["app_base_dir"] = app_base_dir().string();
  identity["user_data_dir"] = app_user_data_dir().string();
  identity["bundled_variant_config_path"] = variant_config.string();
  identity["bundled_variant_config_exists"] = variant_config_exists;
  identity["main_window_module"] = executable;
  return identity;
}

}  // namespace brilvane
