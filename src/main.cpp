#include "app/startup/headless_controller.h"
#include "ui/startup/program_entry.h"

// The main window joins here once it is part of the build.
int main(int argc, char** argv) {
  return brilvane::program_main(argc, argv, {.make_controller = brilvane::make_headless_controller});
}
