#pragma once
// How often a line was written to the main window's log (its lines carry a time in front), read
// from the window's debug record of every line, which keeps far more than the ten the log shows:
// lines a new window is handed from before it (a refusal an earlier test in the same process met)
// never crowd out a test's own.
#include <QString>
#include <cstddef>

#include "ui/window/main_window.h"

namespace brilvane::test {

inline size_t count_logged(const MainWindow& m, const QString& line) {
  size_t count = 0;
  for (const QString& kept : m._support_logs->debug_lines()) count += kept.endsWith("] " + line);
  return count;
}

inline bool logged(const MainWindow& m, const QString& line) { return count_logged(m, line) > 0; }

}  // namespace brilvane::test
