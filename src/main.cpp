/*
 * Passes the command line and two factories, for controller and window, to `program_main` and
 * returns its result as exit code.
 */
#include "app/startup/headless_controller.h"
#include "ui/startup/program_entry.h"
#include "ui/window/main_window.h"

int main(int argc, char** argv) {
  return brilvane::program_main(
      argc, argv,
      {.make_controller = brilvane::make_headless_controller,
       .make_window = []() -> std::unique_ptr<brilvane::StartupWindow> { return std::make_unique<brilvane::MainWindow>(); }});
}
