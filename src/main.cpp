#include "ui/program_entry.h"

// The lighting controller and the main window join here as they become part of the build.
int main(int argc, char** argv) { return brilvane::program_main(argc, argv, {}); }
