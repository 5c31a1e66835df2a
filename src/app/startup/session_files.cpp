/*
 * Builds the paths of a run's records and reads, writes and names those files. Reading turns each
 * refusal into an empty JSON object, so callers can set members on the result without a check,
 * while writing lets failures through to the caller. The functions share no state of their own.
 */
#include "app/startup/session_files.h"

#include <ctime>

#include "app/settings/settings_manager.h"
#include "platform/owned_files.h"
#include "utils/atomic_file.h"
#include "utils/json_text.h"
#include "utils/path_utils.h"
#include "utils/text_file.h"

namespace brilvane {
namespace {

// localtime_r fills a local struct, where localtime would share one buffer between threads. The
// longest format used here gives 19 characters, well inside the 32.
std::string local_time_text(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32] = {};
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

}  // namespace

std::filesystem::path _settings_path() { return user_config_dir() / SETTINGS_FILE_NAME; }
std::filesystem::path _session_state_path() { return user_config_dir() / "session_state.json"; }
std::filesystem::path _crash_log_dir() { return user_config_dir() / "crash_logs"; }
std::filesystem::path _runtime_log_dir() { return user_config_dir() / "runtime_logs"; }

Json _read_json(const std::filesystem::path& path) {
  // The splash reads the settings file too: one far larger than any settings is refused unread.
  std::error_code error;
  // A failed size query is not a refusal: the read below then decides, and a missing file ends as
  // an empty object there.
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > SETTINGS_MAX_BYTES) return Json::object();
  const auto text = read_utf8_file(path, BadUtf8::refuse, RefusedSecondName::replaced);
  if (!text) return Json::object();
  auto parsed = parse_json_text(*text);
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

void _write_json(const std::filesystem::path& path, const Json& data) {
  if (path.has_parent_path()) create_owned_directories(path.parent_path());
  write_file_atomically(path, dump_json_text(data));
}

std::string local_file_stamp() { return local_time_text("%Y%m%d_%H%M%S"); }
std::string local_iso_time() { return local_time_text("%Y-%m-%dT%H:%M:%S"); }

std::filesystem::path unused_file_path(const std::filesystem::path& folder, const std::string& stem,
                                       const std::string& extension) {
  std::filesystem::path candidate = folder / (stem + extension);
  // Counting starts at 2 because the plain name is the first: "a.log", then "a_2.log", "a_3.log".
  for (int n = 2; std::filesystem::exists(candidate); ++n)
    candidate = folder / (stem + "_" + std::to_string(n) + extension);
  return candidate;
}

}  // namespace brilvane
