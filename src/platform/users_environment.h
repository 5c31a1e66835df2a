#pragma once
// The environment the user started the process with. A run as root gives the libraries it loads
// folders and settings of the run's own (platform/library_files.h) by changing the process'
// environment, which is where those libraries read them; the program's own files (its data
// folder, its autostart entry, its single-instance socket) and the processes it starts still go by
// the user's values, kept here. A run that is not root changes nothing, and the user's values are
// the environment as it stands.
#include <optional>
#include <string>
#include <vector>

namespace brilvane {

// The user's value of `name` (none: unset). Where the run changed `name` for the libraries and it
// still holds what the run gave it, the value it had before; else the value it holds now (so a
// change made after the run's, a test's own, is taken as it is). Any thread, once the run's
// changes are made.
std::optional<std::string> users_env(const std::string& name);

// The whole environment as the user gave it, "NAME=value" entries: what the processes the program
// starts are given.
std::vector<std::string> users_environment();

// Sets `name` to `value` (none: unsets it) for the libraries, keeping the user's value for
// users_env. Main thread, before any other thread starts: the environment is the process'.
void set_for_libraries(const std::string& name, const std::optional<std::string>& value);

// Gives every name the run changed for the libraries the user's value again, where it still holds
// the run's. Main thread, as set_for_libraries.
void restore_users_environment();

}  // namespace brilvane
