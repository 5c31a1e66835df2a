// The main window on Qt's offscreen platform: the time from the start of its construction to its
// first show (construction, the start-up's own processing of the 0 ms tasks, show and the first
// paint), and the processor use of the shown window while it idles with the output off: the whole
// process (the controller's idle threads included) and the part of it that the window's two
// running timers add (the same window measured again with them stopped). Each idle measurement
// lasts BRILVANE_BENCH_IDLE_SECONDS (default 3 s). And one refresh of the three strip previews
// (palette, scene, music) with the repaint of each strip, and one step of the install dialog's
// glow. What the real window costs as a user runs it (on X with a window manager) is
// bench_real_window's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStackedWidget>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "process_cpu.h"
#include "qt_bench.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/support/recording_prompts.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

double idle_seconds() { return seconds_from_env("BRILVANE_BENCH_IDLE_SECONDS", 3.0); }

// A window whose controller keeps its settings in `dir`, with OpenRGB off and no automatic
// power-on unless the settings ask for it.
std::unique_ptr<MainWindow> make_window(const std::filesystem::path& dir) {
  MainWindowServices services;
  // Boxes (the environment notice about an absent driver, say) are recorded, never shown modally.
  static test::RecordingPrompts prompts;
  services.prompts = &prompts;
  services.make_controller = [dir] {
    AppControllerDeps deps;
    deps.settings_manager = std::make_unique<SettingsManager>(
        SettingsLocations{.user_config_dir = dir, .bundled_config_dir = dir / "bundled"}, [](const std::string&) {});
    deps.openrgb_enabled = false;
    deps.pawnio_enabled = false;
    return std::make_unique<AppController>(std::move(deps));
  };
  services.read_env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "BRILVANE_DEBUG_PANEL") return "0";
    return std::nullopt;
  };
  return std::make_unique<MainWindow>(std::move(services));
}

std::filesystem::path settings_folder() {
  const std::string settings = R"({"ui": {"auto_power_on": false, "debug_console": false}})";
  std::string pattern = (std::filesystem::temp_directory_path() / "brilvane-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  std::ofstream(dir / "default_settings.json") << settings;
  return dir;
}

void BM_WindowConstructionToFirstShow(benchmark::State& state) {
  const std::filesystem::path dir = settings_folder();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MainWindow> window = make_window(dir);
    QCoreApplication::processEvents();  // the start-up's step before the show: the 0 ms tasks
    window->show();
    window->grab();  // the first paint of the whole tree
    const auto shown = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    window->close();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WindowConstructionToFirstShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdleShownWindowCpu(benchmark::State& state) {
  const std::filesystem::path dir = settings_folder();
  for (auto _ : state) {
    std::unique_ptr<MainWindow> window = make_window(dir);
    window->show();
    run_events_for(1.0);  // the delayed start-up tasks are done
    const double seconds = idle_seconds();
    const auto cpu_percent = [seconds] {
      const double cpu0 = process_cpu_seconds();
      run_events_for(seconds);
      return 100.0 * (process_cpu_seconds() - cpu0) / seconds;
    };
    const double with_timers = cpu_percent();
    window->_status_timer->stop();
    window->_scene_timer->stop();
    const double without_timers = cpu_percent();
    state.counters["process_cpu_percent"] = with_timers;
    state.counters["timers_cpu_percent"] = with_timers - without_timers;
    window->close();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IdleShownWindowCpu)->Unit(benchmark::kSecond)->Iterations(1);

// The palette and scene strips rendered through the effect engine and the music strip's decision
// (its preview analyser idle, so it goes black with the unavailable caption), each strip painted.
void BM_PreviewRefreshOfThreeStrips(benchmark::State& state) {
  const std::filesystem::path dir = settings_folder();
  std::unique_ptr<MainWindow> window = make_window(dir);
  window->show();
  window->mode_stack->setCurrentIndex(1);
  for (auto _ : state) {
    window->_update_palette_preview();
    window->_update_scene_preview();
    window->_update_music_preview();
    // Painted into a pixmap, whether the strip's page is shown or not (an upper bound of a paint).
    benchmark::DoNotOptimize(window->palette_preview_strip->grab());
    benchmark::DoNotOptimize(window->scene_preview_strip->grab());
    benchmark::DoNotOptimize(window->music_preview_strip->grab());
  }
  window->close();
  window.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PreviewRefreshOfThreeStrips)->Unit(benchmark::kMicrosecond);

// One step of the install dialog's pulsing glow: a new phase and the repaint it asks for, in a
// shown preview of the size the dialog gives it on a 1366 x 768 screen, with three edges.
void BM_PreviewInstallGlowPhase(benchmark::State& state) {
  InstallPreviewWidget preview;
  preview.resize(798, INSTALL_PREVIEW_HEIGHT);
  preview.set_values(3, 0);
  preview.show();
  QCoreApplication::processEvents();
  double phase = 0.0;
  for (auto _ : state) {
    phase = std::fmod(phase + 0.05, 1.0);
    preview.set_phase(phase);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_PreviewInstallGlowPhase)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brilvane

int main(int argc, char** argv) { return brilvane::run_qt_benchmarks(argc, argv); }
