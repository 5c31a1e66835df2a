/*
 * Turns a termination signal into an orderly quit on the GUI thread. The notifier on the wake
 * descriptor runs on_wake, which closes open modal boxes and quits only once entering_event_loop
 * has set loop_running_. Without a wake descriptor there is no notifier.
 */
#include "ui/startup/quit_on_signal.h"

#include <unistd.h>

#include <QApplication>
#include <cstdio>

#include "ui/startup/tray_icon.h"

namespace brilvane {

QuitOnSignal::QuitOnSignal(const InterruptSignals& interrupts, StartupWindow* const& window)
    : signals_(interrupts), window_(window) {
  if (signals_.wake_fd() < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signals_.wake_fd(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { on_wake(); });
}

int QuitOnSignal::exit_code(int normal) const {
  return requested() ? signal_exit_code(signals_.received()) : normal;
}

void QuitOnSignal::entering_event_loop() {
  loop_running_ = true;
  // Queued, because a quit asked before the loop runs would have no effect.
  if (requested()) QMetaObject::invokeMethod(qApp, [this] { quit_application(window_); }, Qt::QueuedConnection);
}

void QuitOnSignal::on_wake() {
  char drained[16];
  // Empties the descriptor, or the notifier would fire again at once. It must be non-blocking, as
  // the loop ends only when a read returns nothing.
  while (::read(signals_.wake_fd(), drained, sizeof drained) > 0) {
  }
  try {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isModal() && widget->isVisible()) widget->close();
    }
  } catch (...) {
    std::fputs("[startup] closing an open box on a termination signal failed\n", stderr);
  }
  if (loop_running_) quit_application(window_);
}

}  // namespace brilvane
