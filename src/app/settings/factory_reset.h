#pragma once
// Recovery after a windowed run that did not end cleanly: whether to ask the user, what to show,
// and the factory reset that backs up the user's settings document and writes the factory one in
// its place, keeping the machine id and the support-chat and feedback addresses. GUI thread,
// before the event loop.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// Why no backup of an existing settings document could be made, for a text in words: what failed,
// on which path, and the system's error.
struct BackupFailure {
  enum class Cause {
    refused,  // a run as root refused a link or a second name on the way (told in the log)
    folder,   // the backups folder could not be made
    copy,     // the settings could not be looked at, read or copied
  };
  Cause cause = Cause::copy;
  std::filesystem::path path;
  std::error_code error;  // none where the system named no error
  std::string detail;     // all of it in English, as the status pair holds it
};

// Asked when the settings document exists but no backup of it could be made, with the failure:
// true to write the factory document all the same, leaving no copy of the old one.
using ReplaceWithoutBackup = std::function<bool(const BackupFailure& failure)>;

// Backs up the settings document, writes the factory document and returns the status pair:
// - (true, "factory_reset_ok[; backup=<path>]"): restored; the backup named when there was a
//   document to back up;
// - (true, "factory_reset_ok; no_backup=<detail>"): the backup failed, and `replace_without_backup`
//   chose to restore all the same;
// - (false, "factory_reset_kept: <detail>"): the backup failed and the document was left as it was
//   (the answer was no, or there was none to ask);
// - (false, "factory_reset_failed: <reason>"): writing the factory document failed.
// A backup name that exists already gets a suffix, so no earlier backup is replaced.
Status _reset_settings_to_factory(const ReplaceWithoutBackup& replace_without_backup = {});

// What a reset's status pair says, for texts in words: the backup a success names (none when no
// backup was made); why no backup of an existing document could be made (none when one was, or
// there was nothing to back up), whether the settings were then kept or replaced; and the reason a
// failure gives (empty for a success).
std::optional<std::filesystem::path> factory_reset_backup(const Status& reset);
std::optional<std::string> factory_reset_backup_failure(const Status& reset);
std::string factory_reset_failure(const Status& reset);

}  // namespace brilvane
