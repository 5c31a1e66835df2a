// The controller install dialog on Qt's offscreen platform, open with the strip breathing the test
// pattern, on the page of three edges (two position icons) and of four (eight): the processor time of
// the GUI thread (the dialog's animation, the preview and the shown page's position icons, and its
// test frames) and of the whole process, over BRILVANE_BENCH_IDLE_SECONDS (default 3 s).
#include <benchmark/benchmark.h>

#include <QToolButton>

#include "process_cpu.h"
#include "qt_bench.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/install_dialog_rig.h"

namespace brilvane {
namespace {

void BM_OpenInstallDialogCpu(benchmark::State& state) {
  test::InstallDialogRig rig;
  for (auto _ : state) {
    ControllerInstallDialog dialog(*rig.c);
    dialog.show();
    dialog._edge_buttons.at(static_cast<int>(state.range(0)))->click();
    run_events_for(0.5);  // install mode entered, the first icons drawn
    const double seconds = seconds_from_env("BRILVANE_BENCH_IDLE_SECONDS", 3.0);
    const double thread0 = thread_cpu_seconds();
    const double process0 = process_cpu_seconds();
    run_events_for(seconds);
    state.counters["gui_thread_cpu_percent"] = 100.0 * (thread_cpu_seconds() - thread0) / seconds;
    state.counters["process_cpu_percent"] = 100.0 * (process_cpu_seconds() - process0) / seconds;
    state.counters["animating"] = dialog.animating() ? 1 : 0;
    dialog.close();
  }
}
BENCHMARK(BM_OpenInstallDialogCpu)->Arg(3)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace brilvane

int main(int argc, char** argv) { return brilvane::run_qt_benchmarks(argc, argv); }
