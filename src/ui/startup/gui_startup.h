#pragma once
// The windowed start: Qt message filter, splash language, stale-instance clean-up, application
// object, hand-over to a running instance, previous-crash recovery, session state and crash logs,
// single-instance server, splash, main window, global hot-keys, tray, event loop. Main thread,
// which becomes the GUI thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/startup/startup_window.h"

namespace brilvane {

// Builds the main window, hidden. An empty factory means this build has no main window: the start
// then stops where the window would be built, says so on standard error, and ends cleanly.
using MainWindowFactory = std::function<std::unique_ptr<StartupWindow>()>;

// The process's exit code: 1 when there is no display to open a window on (the message on standard
// error points to --headless), 128 + the signal after a termination signal (at any box of the start
// too), 0 after a hand-over or a quit from the recovery box, else the event loop's result. Errors
// escaping a step are thrown (after they are recorded as a crash, once the crash hooks are armed).
int run_gui_startup(int& argc, char** argv, const MainWindowFactory& make_window);

// Why a window cannot open, as a line for standard error, or "" when it can: without a Qt platform
// chosen (QT_QPA_PLATFORM or a -platform argument) Qt needs DISPLAY or WAYLAND_DISPLAY.
std::string display_unavailable_reason(const std::function<std::optional<std::string>(const char*)>& env,
                                       const std::vector<std::string>& arguments);

// Installed as Qt's message handler: drops the two known noisy messages and empty ones, writes
// every other message and a line break to standard error.
void install_qt_message_filter();

}  // namespace brilvane
