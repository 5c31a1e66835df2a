#pragma once
// How often a line was written to the main window's log (its kept lines carry a time in front).
#include <QString>
#include <cstddef>

#include "ui/window/main_window.h"

namespace brilvane::test {

inline size_t count_logged(const MainWindow& m, const QString& line) {
  size_t count = 0;
  for (const QString& kept : m._support_logs->logs()) count += kept.endsWith("] " + line);
  return count;
}

inline bool logged(const MainWindow& m, const QString& line) { return count_logged(m, line) > 0; }

}  // namespace brilvane::test
