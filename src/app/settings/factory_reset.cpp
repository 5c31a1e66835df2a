/*
 * Decides from the last run's session record whether a reset is worth offering, then performs it
 * and reports the outcome as one status text. The reset reads the old settings, tries to back them
 * up, asks the callback if that fails, and only then overwrites the file. The status text is put
 * together from the prefixes below, and the query functions at the end take it apart by the same
 * prefixes, so both sides have to change together.
 */
#include "app/settings/factory_reset.h"

#include <array>
#include <optional>
#include <system_error>
#include <string_view>
#include <variant>

#include "app/settings/factory_settings.h"
#include "app/startup/session_files.h"
#include "platform/owned_files.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

constexpr std::string_view RESET_OK = "factory_reset_ok";
constexpr std::string_view BACKUP_NOTE = "; backup=";
constexpr std::string_view NO_BACKUP_NOTE = "; no_backup=";
constexpr std::string_view RESET_KEPT = "factory_reset_kept: ";
constexpr std::string_view RESET_FAILED = "factory_reset_failed: ";

constexpr std::array<std::string_view, 2> KEPT_TOP_LEVEL_KEYS{"machine_id", "tawk_chat_url"};
// The factory feedback object has no "tawk_chat_url" or "chat_url", so these two appear in the new
// document only when the old one held them as text.
constexpr std::array<std::string_view, 4> KEPT_FEEDBACK_KEYS{"formspree_endpoint", "tawk_chat_url",
                                                             "chat_url", "crisp_chat_url"};

std::string trimmed_text(const Json& record, const char* key) {
  // The presence test must come first: indexing a const Json with a key it lacks is not allowed.
  // Missing and null both give the empty text, which makes the caller leave the line out.
  if (!record.contains(key) || record[key].is_null()) return {};
  return std::string(trim(text_of(record[key])));
}

// What failed a backup: `cause` unless a refusal of a run as root (told, and counted on this
// thread since `refusals_before`) failed it.
BackupFailure failure_of(BackupFailure::Cause cause, const std::exception& error, unsigned long refusals_before) {
  // `path` and `error` stay empty unless the exception is a filesystem_error; `detail` is filled
  // in either case.
  BackupFailure failure{cause, {}, {}, error.what()};
  if (const auto* file_error = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
    failure.path = file_error->path1();
    failure.error = file_error->code();
    // The error number alone does not prove a refusal. The thread's count must also have moved
    // since the caller noted it; otherwise the cause passed in stands.
    if (failure.error == std::errc(LINK_REFUSED) && refusals_met_on_this_thread() != refusals_before)
      failure.cause = BackupFailure::Cause::refused;
  }
  return failure;
}

// Copies `settings` into the backups folder: the copy, or why none was made.
std::variant<std::filesystem::path, BackupFailure> backup_settings(const std::filesystem::path& settings) {
  // Noted before the first step, so a refusal while making the folder or while copying is seen as
  // new.
  const unsigned long refusals_before = refusals_met_on_this_thread();
  const auto folder = user_config_dir() / "backups";
  // Two separate try blocks let the failure say which step went wrong, the folder or the copy.
  try {
    create_owned_directories(folder);
  } catch (const std::exception& error) {
    return failure_of(BackupFailure::Cause::folder, error, refusals_before);
  }
  try {
    const auto target = unused_file_path(folder, "default_settings_" + local_file_stamp(), ".json");
    // With its modification time; a copy made by a run as root belongs to the settings file's owner.
    copy_to_new_file(settings, target, CopyOwner::source, RefusedSecondName::replaced);
    return target;
  } catch (const std::exception& error) {
    return failure_of(BackupFailure::Cause::copy, error, refusals_before);
  }
}

}  // namespace

std::optional<std::string> previous_crash_detail(const Json& session_state, std::string_view error_label,
                                                 std::string_view log_label) {
  if (!session_state.is_object() || session_state.empty()) return std::nullopt;
  const auto found = session_state.find("clean_exit");
  if (found == session_state.end()) return std::nullopt;
  const Json& clean = *found;
  // Only JSON's own false-like values count (a text "false" is a non-empty text).
  const bool false_like = clean.is_null() || (clean.is_boolean() && !clean.get<bool>()) ||
                          (clean.is_number() && clean.get<double>() == 0.0) ||
                          (clean.is_string() && clean.get<std::string>().empty()) ||
                          ((clean.is_array() || clean.is_object()) && clean.empty());
  // A `clean_exit` of true, 1 or "false" ends here with no question; false, null, 0, "" or an
  // empty array goes on to collect the detail.
  if (!false_like) return std::nullopt;
  // May be returned empty, which still means that the question is due, so callers must test the
  // optional and not the text.
  std::string detail;
  // Each part starts with a line break, ready to follow a message: label "Error: " and error
  // "boom" give "\nError: boom".
  if (const auto error = trimmed_text(session_state, "error"); !error.empty())
    detail.append("\n").append(error_label).append(error);
  if (const auto crash_file = trimmed_text(session_state, "crash_file"); !crash_file.empty())
    detail.append("\n").append(log_label).append(crash_file);
  return detail;
}

Json factory_settings_keeping(const Json& old_settings) {
  Json settings = factory_settings_document();
  for (const auto key : KEPT_TOP_LEVEL_KEYS) {
    const std::string name(key);
    // A kept key of another type, such as a number, is ignored and the factory value stays. When
    // `old_settings` is no object, `contains` is false throughout and the plain factory document
    // results.
    if (old_settings.contains(name) && old_settings[name].is_string()) settings[name] = old_settings[name];
  }
  if (old_settings.contains("feedback") && old_settings["feedback"].is_object()) {
    const Json& old_feedback = old_settings["feedback"];
    Json feedback = settings["feedback"];
    for (const auto key : KEPT_FEEDBACK_KEYS) {
      const std::string name(key);
      if (old_feedback.contains(name) && old_feedback[name].is_string()) feedback[name] = old_feedback[name];
    }
    settings["feedback"] = std::move(feedback);
  }
  return settings;
}

Status _reset_settings_to_factory(const ReplaceWithoutBackup& replace_without_backup) {
  const auto path = _settings_path();
  // Read before anything is written, because the kept keys come from this document and the same
  // path is overwritten at the end.
  const Json old_settings = _read_json(path);
  std::string backup_note;
  // Where no settings file stands there is nothing to keep; one that cannot be backed up is thrown
  // away only when the user says so.
  std::optional<BackupFailure> backup_failure;
  try {
    std::error_code error;
    const std::filesystem::file_status found = std::filesystem::status(path, error);
    // A missing file counts as a known status and simply skips the backup. Only a status that
    // cannot be determined throws, and the handler below turns that into a backup failure.
    if (!std::filesystem::status_known(found))
      throw std::filesystem::filesystem_error("cannot look at the settings file", path, error);
    if (std::filesystem::is_regular_file(found)) {
      auto backup = backup_settings(path);
      if (auto* failure = std::get_if<BackupFailure>(&backup)) backup_failure = std::move(*failure);
      else backup_note = std::string(BACKUP_NOTE) + std::get<std::filesystem::path>(backup).string();
    }
  } catch (const std::exception& e) {
    // Passing the present count makes the comparison in failure_of come out equal, so the cause
    // stays `copy`.
    backup_failure = failure_of(BackupFailure::Cause::copy, e, refusals_met_on_this_thread());
  } catch (...) {
    backup_failure = BackupFailure{BackupFailure::Cause::copy, path, {}, "unknown failure"};
  }
  if (backup_failure) {
    // An empty callback counts as a no. Nothing has been written by this point, so the old
    // document is still in place.
    if (!replace_without_backup || !replace_without_backup(*backup_failure))
      return {false, std::string(RESET_KEPT) + backup_failure->detail};
    backup_note = std::string(NO_BACKUP_NOTE) + backup_failure->detail;
  }
  try {
    // Reached only with a backup made, with no regular file to back up, or with the callback's
    // consent.
    _write_json(path, factory_settings_keeping(old_settings));
    return {true, std::string(RESET_OK) + backup_note};
  } catch (const std::exception& e) {
    return {false, std::string(RESET_FAILED) + e.what()};
  }
}

std::optional<std::filesystem::path> factory_reset_backup(const Status& reset) {
  const std::string prefix = std::string(RESET_OK) + std::string(BACKUP_NOTE);
  // "factory_reset_ok; backup=/a/b.json" yields "/a/b.json". A "; no_backup=" text does not match
  // the prefix, and a prefix with nothing after it counts as no backup.
  if (!reset.ok || !reset.code.starts_with(prefix) || reset.code.size() == prefix.size()) return std::nullopt;
  return std::filesystem::path(reset.code.substr(prefix.size()));
}

std::optional<std::string> factory_reset_backup_failure(const Status& reset) {
  const std::string replaced = std::string(RESET_OK) + std::string(NO_BACKUP_NOTE);
  // The backup failed but the settings were replaced; the next test covers the case where they
  // were kept.
  if (reset.ok && reset.code.starts_with(replaced)) return reset.code.substr(replaced.size());
  if (!reset.ok && reset.code.starts_with(RESET_KEPT)) return reset.code.substr(RESET_KEPT.size());
  return std::nullopt;
}

std::string factory_reset_failure(const Status& reset) {
  if (reset.ok) return {};
  if (reset.code.starts_with(RESET_KEPT)) return reset.code.substr(RESET_KEPT.size());
  // A failure code with neither known prefix is returned whole, so its text is not lost.
  return reset.code.starts_with(RESET_FAILED) ? reset.code.substr(RESET_FAILED.size()) : reset.code;
}

}  // namespace brilvane
