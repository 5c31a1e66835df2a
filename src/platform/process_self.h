#pragma once
// What the running process knows about its own start: the executable and its arguments.
#include <string>
#include <vector>

namespace brilvane {

// Absolute path of the running executable with symbolic links resolved; empty when unknown.
std::string current_executable_path();

// The command-line arguments after the program name, in order; empty when unknown.
std::vector<std::string> current_arguments();

}  // namespace brilvane
