#pragma once
// The run's native crash log "crash_native_<local time>_<pid>.log" in crash_logs: held open for
// the whole windowed run; a fatal signal (segmentation fault, bus error, arithmetic fault, illegal
// instruction, abort) on any thread writes the kind of fault and the faulting thread's call stack
// straight to it from an alternate signal stack, then the default action ends the process. One
// line when armed, one at a clean quit. Arm and close on the GUI thread.
#include <string>

namespace brilvane {

// Arms the log and the fault handler and records the path in the session state. Returns the full
// path, or the empty text when arming failed (the run then has no native crash log). When the
// crash log folder cannot be written, `failure` (when given) receives the line that tells so, for
// the caller to tell once.
std::string _install_native_crash_log(std::string* failure = nullptr);

// Disables the fault handler, writes the clean-shutdown line and closes the log. A second call
// does nothing. Never fails.
void _close_native_crash_log();

// The armed log's full path (empty while none is armed): the install reset of the per-user config
// folder passes it as a file in use, so the open log keeps its place.
std::string armed_native_crash_log_path();

}  // namespace brilvane
