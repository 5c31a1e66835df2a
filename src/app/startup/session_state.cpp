/*
 * Keeps the JSON record of the current run: one function writes it fresh, the others read it,
 * change some members and write it back. They all take the same lock, held from the read to the
 * end of the write, so that no update overwrites another made in between.
 */
#include "app/startup/session_state.h"

#include <unistd.h>

#include <mutex>

#include "app/startup/session_files.h"
#include "platform/owned_files.h"

namespace brilvane {
namespace {

// Recursive: a crash handler may run on a thread that is itself inside an update.
std::recursive_mutex& session_file_lock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

void _start_session_marker() {
  try {
    create_owned_directories(_crash_log_dir());
    create_owned_directories(_runtime_log_dir());
  } catch (...) {
  }
  // Tried apart from the folders above, so that a log folder that cannot be made does not cost the
  // record.
  try {
    const std::string now = local_iso_time();
    Json state = Json::object();
    state["pid"] = static_cast<int64_t>(::getpid());
    state["started_at"] = now;
    state["updated_at"] = now;
    state["clean_exit"] = false;
    state["crashed"] = false;
    state["crash_file"] = "";
    state["native_crash_file"] = "";
    state["error"] = "";
    std::lock_guard guard(session_file_lock());
    _write_json(_session_state_path(), state);
  } catch (...) {
  }
}

void _mark_session_state(const SessionMark& mark) {
  std::lock_guard guard(session_file_lock());
  Json state = _read_json(_session_state_path());
  state["pid"] = static_cast<int64_t>(::getpid());
  state["updated_at"] = local_iso_time();
  state["clean_exit"] = mark.clean_exit;
  // A crash stays on record: after a mark with crashed true, a later one with clean_exit true and
  // crashed false leaves both flags true.
  if (mark.crashed) state["crashed"] = true;
  if (!mark.crash_file.empty()) state["crash_file"] = mark.crash_file;
  if (!mark.error.empty()) state["error"] = mark.error;
  _write_json(_session_state_path(), state);
}

void record_native_crash_file(const std::string& path) {
  std::lock_guard guard(session_file_lock());
  Json state = _read_json(_session_state_path());
  state["native_crash_file"] = path;
  _write_json(_session_state_path(), state);
}

}  // namespace brilvane
