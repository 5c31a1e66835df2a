#pragma once
// The small frameless, always-on-top window shown while the main window is built: the application
// name, a status line and a progress bar. It repaints only when the start-up processes events.
// GUI thread only.
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "app/startup/splash_language.h"

namespace brilvane {

class StartupSplash : public QWidget {
 public:
  // Title from `text_map["title"]` (default APP_NAME), status from "starting" ("Starting...").
  explicit StartupSplash(const SplashTexts& text_map);

  // Bar to `value` clamped to 0..100, status line to `text`. Processes no events.
  void set_progress(int value, const QString& text);

  QLabel* title = nullptr;
  QLabel* msg = nullptr;
  QProgressBar* bar = nullptr;
};

}  // namespace brilvane
