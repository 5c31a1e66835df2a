#pragma once
// Where a windowed run keeps its records (all inside the per-user config folder, worked out afresh
// on every call, nothing created), the JSON record files' reading and writing, and the local time
// stamps used in file names and inside files. Safe from any thread.
#include <filesystem>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {

std::filesystem::path _settings_path();       // default_settings.json
std::filesystem::path _session_state_path();  // session_state.json
std::filesystem::path _crash_log_dir();       // crash_logs
std::filesystem::path _runtime_log_dir();     // runtime_logs

// The JSON object in the file; an empty object for a missing or unreadable file, one larger than
// SETTINGS_MAX_BYTES, text that is not UTF-8 or not JSON, and a top-level value that is not an
// object. A leading byte-order mark is skipped. For the files the run saves again (the settings,
// the session record): a second name refused under root is told as one a save replaces. Never
// throws.
Json _read_json(const std::filesystem::path& path);

// Writes `data` whole (two-space indent, keys in order, non-ASCII as is, no final line break),
// creating missing parent folders; the file is replaced atomically. Every failure is thrown.
void _write_json(const std::filesystem::path& path, const Json& data);

// Local time now as "%Y%m%d_%H%M%S" (for file names) and as "YYYY-MM-DDTHH:MM:SS" (inside files).
std::string local_file_stamp();
std::string local_iso_time();

// `folder/stem + extension` when no such file exists, else the first free
// `folder/stem + "_" + n + extension` (n = 2, 3, …), so an earlier file is never replaced.
std::filesystem::path unused_file_path(const std::filesystem::path& folder, const std::string& stem,
                                       const std::string& extension);

}  // namespace brilvane
