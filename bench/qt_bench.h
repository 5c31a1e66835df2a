#pragma once
// What the benchmarks of windows and dialogs share: running the event loop for a while, and a main
// that makes the QApplication (on Qt's offscreen platform unless QT_QPA_PLATFORM names another)
// before running the benchmarks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace brilvane {

// Runs the event loop, sleeping between events as the program's own loop does.
inline void run_events_for(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

inline int run_qt_benchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace brilvane
