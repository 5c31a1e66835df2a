#pragma once
// The program's start routine: prepares the process, reads the command line, runs the elevation
// and driver step, then either headless mode or the windowed start. Main thread only.
#include "app/startup/headless_runner.h"
#include "ui/startup/gui_startup.h"

namespace brilvane {

// The two big parts the start hands over to; either may be empty while a build lacks it.
struct ProgramParts {
  HeadlessControllerFactory make_controller;
  MainWindowFactory make_window;
};

// The process's exit code: 2 for a command-line error, 0 after the help, an elevated relaunch, a
// headless run or a hand-over, 130 after an interrupted headless run, the event loop's result
// after a windowed run, 1 without a display for the window or when an error escaped (its message
// goes to standard error).
int program_main(int argc, char** argv, const ProgramParts& parts);

}  // namespace brilvane
