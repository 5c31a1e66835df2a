#pragma once
// SIGINT (Ctrl+C in the terminal that started it), SIGTERM and SIGHUP (a logout, `kill`, a service
// manager) end a windowed run like the tray's exit entry, not like a crash: the window shuts the output down, the session is marked clean and the
// single-instance socket is removed. The signal handler (InterruptSignals) only wakes a notifier;
// on the GUI thread an open modal box is then closed, and once the event loop runs the application
// quits. Before that the start asks `requested()` after each step and before and after each of its
// boxes: the box the signal closed counts as answered with quit, and no later box opens (the wake
// reaches only the box open when the signal came). GUI thread only; needs the application object.
#include <QSocketNotifier>
#include <memory>

#include "app/startup/interrupt_signals.h"
#include "ui/startup/startup_window.h"

namespace brilvane {

class QuitOnSignal {
 public:
  // `interrupts` and `window` (null until the main window exists) must outlive this object.
  QuitOnSignal(const InterruptSignals& interrupts, StartupWindow* const& window);

  bool requested() const { return signals_.received() != 0; }
  // 128 + the signal after a quit by signal (143 for SIGTERM), else `normal`.
  int exit_code(int normal) const;

  // From here on a request quits the event loop; one that came before is acted on once it runs.
  void entering_event_loop();

 private:
  void on_wake();

  const InterruptSignals& signals_;
  StartupWindow* const& window_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool loop_running_ = false;
};

}  // namespace brilvane
