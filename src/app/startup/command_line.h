#pragma once
// The program's command line: `-h`/`--help`, `--headless`, `--seconds N` and the hidden
// `--elevated`. Long options may be shortened to any unambiguous prefix; the value of `--seconds`
// follows as the next argument or after "=". Pure function, no output of its own.
#include <string>
#include <variant>
#include <vector>

namespace brilvane {

struct CommandLineOptions {
  bool headless = false;
  int seconds = 10;
  bool elevated = false;  // this copy was started by the elevation step
};

// `-h`/`--help` was given: the caller prints `usage_text()` and `help_text()` and exits with 0.
struct HelpRequested {};

// A bad argument: the caller prints `usage_text()` and `message` to standard error and exits with 2.
struct CommandLineError {
  std::string message;
};

using CommandLineResult = std::variant<CommandLineOptions, HelpRequested, CommandLineError>;

// `arguments` are those after the program name.
CommandLineResult parse_command_line(const std::vector<std::string>& arguments);

// "usage: <program> [-h] [--headless] [--seconds SECONDS]" (no --elevated).
std::string usage_text(const std::string& program);
// The usage line followed by the option list.
std::string help_text(const std::string& program);

}  // namespace brilvane
