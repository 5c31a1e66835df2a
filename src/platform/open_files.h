#pragma once
// Which files this process holds open. A step that clears a folder uses it to leave files in use
// (the start-up's crash log) in place instead of unlinking them from under their writer; the
// diagnostics report the number of open descriptors where Windows reports the process's handles.
#include <filesystem>
#include <vector>

namespace brilvane {

// Absolute paths of the regular files this process has open, links resolved. Empty when the
// process's descriptor table cannot be read. Never throws.
std::vector<std::filesystem::path> files_open_in_this_process();

// The number of descriptors this process has open (files, sockets, pipes, devices ...), not
// counting the one used to list them. 0 when the descriptor table cannot be read. Never throws.
int open_descriptor_count();

}  // namespace brilvane
