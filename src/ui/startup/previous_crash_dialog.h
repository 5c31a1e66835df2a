#pragma once
// After a windowed run that did not end cleanly, the next start asks once: continue, restore the
// factory settings and continue, or quit. GUI thread, before the event loop and before this run's
// session marker replaces the record.
#include <QMessageBox>
#include <functional>
#include <memory>
#include <optional>

#include "app/settings/factory_reset.h"
#include "ui/text/text_table.h"
#include "utils/status.h"
#include "utils/windows_startup.h"

namespace brilvane {

enum class RecoveryChoice { continue_start, reset_and_continue, quit };

// How the question is asked and the reset's outcome shown (message boxes in the program).
struct RecoveryPrompts {
  std::function<RecoveryChoice(const QString& detail)> ask;
  // `text`: reset_report_text, then the failure of a start-entry registration the reset made.
  std::function<void(bool ok, const QString& text)> report_reset;
  // Asked when the settings could not be backed up (`reason`, in words): true to restore
  // the defaults all the same, without a copy. Unset: the settings are kept.
  std::function<bool(const QString& reason)> replace_without_backup;
  // True once a termination signal has arrived (it closes the box open then). Unset: never.
  std::function<bool()> terminated;
};

// Why no backup could be made, in the language of `t`: a refusal of a run as root, the backups
// folder that could not be made or the settings that could not be copied, with the path and the
// system's words for the error.
QString backup_failure_text(const BackupFailure& failure, const TextTable& t);

// The reset's outcome in words, in the language of `t`: the settings were restored, and where the
// old ones were kept when a backup was made or that no copy was kept when none could be; the
// settings were kept because no backup could be made, and why (`backup_failure` in words where it
// is given, else the status pair's own words); or restoring failed, and why.
QString reset_report_text(const Status& reset, const TextTable& t,
                          const std::optional<BackupFailure>& backup_failure = std::nullopt);

// The question when no backup could be made, in the language of `t`: warning icon, title
// "recovery_title", why the backup failed and whether to restore without a copy; the buttons
// "recovery_replace_anyway" (destructive role) and "recovery_keep_settings" (reject role), which
// is the default and what Escape and the close button give.
std::unique_ptr<QMessageBox> make_backup_failed_box(const QString& reason, const TextTable& t);

// The question box in the language of `t`: warning icon, title "recovery_title", the three buttons
// in order with the accept, destructive and reject roles, no default button. Escape and the close
// button give "recovery_quit".
std::unique_ptr<QMessageBox> make_previous_crash_box(const QString& detail, const TextTable& t);

// Message boxes without parent, in the language the settings document names now.
RecoveryPrompts qt_recovery_prompts();

// False when the user chose to quit, or a termination signal arrived: the box the signal closed
// counts as answered with quit (a reset it asked about is not made) and no later box opens. Reads
// the session state; asks nothing when the previous run quit cleanly or there is no record. A reset
// whose backup fails asks whether to restore without a copy and otherwise keeps the settings. A
// reset that wrote the factory document registers start with the desktop (through `mechanisms`) as
// that document's switches say, as Settings does; a failed registration turns the report into a
// warning that says which step failed.
bool _handle_previous_crash_dialog(
    const RecoveryPrompts& prompts = qt_recovery_prompts(),
    const windows_startup::StartupMechanisms& mechanisms = windows_startup::StartupMechanisms::native());

}  // namespace brilvane
