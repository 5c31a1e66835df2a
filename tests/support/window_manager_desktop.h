#pragma once
// A private desktop for tests of what a window manager does to a window: an X server of its own
// (PrivateXServer) with the icewm window manager on it, which draws a task bar along the bottom
// edge (so the screen's work area is smaller than the screen) and offers a system tray. Being
// private, it never disturbs the tests that share the test script's X server and expect no window
// manager there. Both programs are ended by their process ids.
#include <sys/types.h>

#include <string>

#include "support/private_x_server.h"
#include "support/temp_folder.h"

namespace brilvane::testing {

class WindowManagerDesktop {
 public:
  // Starts the X server with one screen of `width` x `height` and the window manager, given
  // `icewm_preferences` as its preferences file when not empty, and waits (at most about 30 s)
  // until the work area and the system tray are there.
  explicit WindowManagerDesktop(int width = 1920, int height = 1080, const std::string& icewm_preferences = "");
  ~WindowManagerDesktop();
  WindowManagerDesktop(const WindowManagerDesktop&) = delete;
  WindowManagerDesktop& operator=(const WindowManagerDesktop&) = delete;

  // Which program the desktop needs is not installed, or "" when both are.
  static std::string missing_program();

  // Why the desktop is not there (a program missing or not coming up), or "" when it is.
  const std::string& unavailable() const { return unavailable_; }
  // The X display name, ":<number>".
  const std::string& display() const { return server_.display(); }

 private:
  void start_window_manager(const std::string& preferences);
  bool wait_until_managed();

  PrivateXServer server_;
  test::TempFolder home_;  // the window manager's home: its settings never touch the real one
  std::string unavailable_;
  pid_t manager_pid_ = 0;
};

}  // namespace brilvane::testing
