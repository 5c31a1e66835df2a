#pragma once
// Recovery after a windowed run that did not end cleanly: whether to ask the user, what to show,
// and the factory reset that backs up the user's settings document and writes the factory one in
// its place, keeping the machine id and the support-chat and feedback addresses. GUI thread,
// before the event loop.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_convert.h"
#include "utils/status.h"

namespace brilvane {

// The previous run's record says it did not end cleanly: the detail lines to show (`error_label`
// and the error, `log_label` and the crash log, each on a line of its own and only when present),
// possibly empty. None when no question is due (no record, no `clean_exit`, or a true-like
// `clean_exit`).
std::optional<std::string> previous_crash_detail(const Json& session_state, std::string_view error_label,
                                                 std::string_view log_label);

// The factory document with the kept keys of `old_settings` put in (each only when it is text).
Json factory_settings_keeping(const Json& old_settings);

// Backs up the settings document (a failure is silent), writes the factory document and returns
// (true, "factory_reset_ok[; backup=<path>]") or (false, "factory_reset_failed: <reason>").
// A backup name that exists already gets a suffix, so no earlier backup is replaced.
Status _reset_settings_to_factory();

// What a reset's status pair says, for texts in words: the backup a success names (none when no
// backup was made), and the reason a failure gives (empty for a success).
std::optional<std::filesystem::path> factory_reset_backup(const Status& reset);
std::string factory_reset_failure(const Status& reset);

}  // namespace brilvane
