#pragma once
// The record of the current windowed run in session_state.json: written fresh at start, updated
// when an unhandled error is recorded and when the run quits cleanly. The next start reads it to
// tell whether the previous run ended cleanly. Every update is a whole read-change-write of the
// file done under one process-wide lock, so updates from the GUI thread and from a failing worker
// thread never interleave; each write replaces the file atomically. Any thread.
#include <string>

namespace brilvane {

// Creates crash_logs and runtime_logs and writes a fresh record (pid, started_at, updated_at,
// clean_exit false, crashed false, crash_file, native_crash_file, error empty). Never throws.
void _start_session_marker();

struct SessionMark {
  bool clean_exit = false;
  bool crashed = false;        // true sets the flag; false leaves the stored value
  std::string crash_file;      // stored when not empty
  std::string error;           // stored when not empty
};

// Updates pid, updated_at, clean_exit and the crash fields given; keeps every other field.
// Every failure is thrown.
void _mark_session_state(const SessionMark& mark);

// Sets only native_crash_file (not even updated_at). Every failure is thrown.
void record_native_crash_file(const std::string& path);

}  // namespace brilvane
