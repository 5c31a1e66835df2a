// The real output loop with no devices at 30 frames per second: frame-interval error (median, p99,
// max, in ms) and processor seconds per wall second. The run lasts BRILVANE_BENCH_LOOP_SECONDS
// (default 2 s, so CI stays fast; use 10 for the published figures).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/controller/app_controller.h"
#include "process_cpu.h"

namespace brilvane {
namespace {

// Runs a whole controller for a set wall time and reports how evenly its frames arrive and how
// much processor time it uses. The frame callback stores a time stamp per call; after the
// controller has stopped, the differences between stamps become errors against the 30 fps period,
// summarised as percentiles.
double run_seconds() { return seconds_from_env("BRILVANE_BENCH_LOOP_SECONDS", 2.0); }

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // Nearest rank, turned into a zero-based index: with 60 values, 0.5 gives 30 - 1 = 29 and 0.99
  // gives ceil(59.4) - 1 = 59, the largest.
  const auto index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

void BM_OutputLoop30Fps(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "brilvane-bench-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs the mutable string's buffer.
  const std::filesystem::path dir = mkdtemp(pattern.data());
  for (auto _ : state) {
    AppControllerDeps deps;
    deps.settings_manager = std::make_unique<SettingsManager>(
        SettingsLocations{.user_config_dir = dir, .bundled_config_dir = dir / "bundled"}, [](const std::string&) {});
    deps.openrgb_enabled = false;
    AppController controller(std::move(deps));
    controller.set_output_rate_hz(Json(30));

    std::mutex mutex;
    std::vector<double> stamps;
    stamps.reserve(4096);
    // Set before start() so that the first frames are stamped too. It captures the mutex and the
    // stamps by reference, and both are destroyed before the controller, so no call may come after
    // this iteration's body ends.
    controller.on_fps = [&](double) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
      std::lock_guard lock(mutex);
      stamps.push_back(now);
    };
    const double cpu0 = process_cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    controller.start();
    std::this_thread::sleep_for(std::chrono::duration<double>(run_seconds()));
    controller.stop();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = process_cpu_seconds() - cpu0;

    std::lock_guard lock(mutex);
    std::vector<double> errors_ms;
    for (size_t i = 2; i < stamps.size(); ++i) {  // the first interval includes the start-up
      // Early and late frames count alike: an interval of 35.3 ms is an error of about 2 ms.
      errors_ms.push_back(std::fabs((stamps[i] - stamps[i - 1]) - 1.0 / 30.0) * 1000.0);
    }
    state.counters["frames"] = static_cast<double>(stamps.size());
    state.counters["err_median_ms"] = percentile(errors_ms, 0.5);
    state.counters["err_p99_ms"] = percentile(errors_ms, 0.99);
    state.counters["err_max_ms"] = percentile(errors_ms, 1.0);
    // 1.0 means one core fully busy; the time spent in start() and stop() is part of both figures.
    state.counters["cpu_per_wall"] = cpu / wall;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OutputLoop30Fps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace brilvane

BENCHMARK_MAIN();
