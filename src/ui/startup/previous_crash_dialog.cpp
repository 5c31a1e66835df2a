/*
 * Finds out whether the previous run ended badly, puts the recovery question and carries out the
 * answer. The decision logic in _handle_previous_crash_dialog reaches the user through
 * RecoveryPrompts alone, and qt_recovery_prompts fills that with real message boxes. A chosen
 * reset goes through _reset_settings_to_factory, whose callback puts the backup question; the
 * start entries are then registered from the new document, and their failures join the report. The
 * settings document is read from disk at several points, so the order of those reads against the
 * reset decides which language and switches they see.
 */
#include "ui/startup/previous_crash_dialog.h"

#include <QPushButton>
#include <QStringList>

#include "app/settings/factory_reset.h"
#include "app/startup/session_files.h"
#include "ui/dialogs/startup_failure_text.h"
#include "ui/text/text_catalog.h"
#include "ui/window/window_settings.h"

namespace brilvane {
namespace {

// Start with the desktop follows the restored document, as it follows a saved Settings dialog: an
// entry left behind would start the program at the next log-in against the settings it now has.
// What failed, in words; empty when all went well.
QStringList apply_restored_startup_choice(const windows_startup::StartupMechanisms& mechanisms, const TextTable& t) {
  // Read from disk again because the reset has just replaced the document; one read before it
  // would still carry the old switches. A key that is absent counts as switched off.
  const Json ui = object_member(_read_json(_settings_path()), "ui");
  const auto switched_on = [&ui](const char* key) {
    const Json* value = find_member(ui, key);
    return value != nullptr && _to_bool(*value, false);
  };
  const StartupChoice chosen{switched_on("auto_start"), switched_on("auto_start_admin")};
  const Status startup = windows_startup::apply(chosen.auto_start, chosen.auto_start_admin, mechanisms);
  return startup_failure_lines(startup, chosen, mechanisms.admin_task->supported(), t);
}

}  // namespace

std::unique_ptr<QMessageBox> make_previous_crash_box(const QString& detail, const TextTable& t) {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(t.text("recovery_title"));
  box->setText(t.text("recovery_text"));
  // The detail is appended as it stands, so a line break between it and the advice has to come
  // from one of the two strings.
  box->setInformativeText(t.text("recovery_advice") + detail);
  box->addButton(t.text("recovery_continue"), QMessageBox::AcceptRole);
  box->addButton(t.text("recovery_reset"), QMessageBox::DestructiveRole);
  // The only button with the reject role, which is why Qt picks it for Escape without being told.
  // A second reject button would need an explicit setEscapeButton.
  box->addButton(t.text("recovery_quit"), QMessageBox::RejectRole);
  return box;
}

QString backup_failure_text(const BackupFailure& failure, const TextTable& t) {
  const QString path = QString::fromStdString(failure.path.string());
  // A refusal is worded with the path alone and returns before the error text is built.
  if (failure.cause == BackupFailure::Cause::refused)
    return fill_placeholders(t.text("recovery_backup_refused"), {{"path", path}});
  // An error code that is set gives its own message; one equal to zero converts to false, and the
  // failure's detail text is used instead.
  const QString error = QString::fromStdString(failure.error ? failure.error.message() : failure.detail);
  return fill_placeholders(
      t.text(failure.cause == BackupFailure::Cause::folder ? "recovery_backup_no_folder" : "recovery_backup_no_copy"),
      {{"path", path}, {"error", error}});
}

QString reset_report_text(const Status& reset, const TextTable& t, const std::optional<BackupFailure>& backup_failure) {
  // The same backup failure means two things: with a failed reset the old settings were kept, with
  // a successful one they were replaced and no copy exists.
  const std::optional<std::string> unbacked = factory_reset_backup_failure(reset);
  if (!reset.ok) {
    const std::string reason = factory_reset_failure(reset);
    const QString lead = t.text(unbacked ? "recovery_reset_kept" : "recovery_reset_failed");
    if (unbacked && backup_failure) return lead + '\n' + backup_failure_text(*backup_failure, t);
    // An empty reason leaves the lead sentence alone, without a dangling line break.
    return lead + (reason.empty() ? QString() : '\n' + QString::fromStdString(reason));
  }
  QString text = t.text("recovery_reset_done");
  if (const auto backup = factory_reset_backup(reset))
    text += '\n' + fill_placeholders(t.text("recovery_reset_backup"),
                                     {{"path", QString::fromStdString(backup->string())}});
  else if (unbacked)
    text += '\n' + t.text("recovery_reset_unbacked");
  return text;
}

std::unique_ptr<QMessageBox> make_backup_failed_box(const QString& reason, const TextTable& t) {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(t.text("recovery_title"));
  box->setText(fill_placeholders(t.text("recovery_backup_failed"), {{"reason", reason}}));
  box->setInformativeText(t.text("recovery_backup_question"));
  box->addButton(t.text("recovery_replace_anyway"), QMessageBox::DestructiveRole);
  QPushButton* keep = box->addButton(t.text("recovery_keep_settings"), QMessageBox::RejectRole);
  // Enter and Escape both land on keeping, so replacing settings that have no copy takes a
  // deliberate choice.
  box->setDefaultButton(keep);
  box->setEscapeButton(keep);
  return box;
}

RecoveryPrompts qt_recovery_prompts() {
  // Read before a reset, which would bring the language back to the system's.
  const TextTable* t = &_settings_text(_read_json(_settings_path()));
  // The lambdas copy the pointer and outlive this function, so the text table must live at least
  // as long as the returned prompts.
  RecoveryPrompts prompts;
  prompts.ask = [t](const QString& detail) {
    auto box = make_previous_crash_box(detail, *t);
    box->exec();
    // With custom buttons the value of exec() does not identify the answer, so the clicked
    // button's role does. A role other than the two tested below means continue; changing a role
    // in make_previous_crash_box changes the answer.
    const auto role = box->buttonRole(box->clickedButton());
    if (role == QMessageBox::RejectRole) return RecoveryChoice::quit;
    if (role == QMessageBox::DestructiveRole) return RecoveryChoice::reset_and_continue;
    return RecoveryChoice::continue_start;
  };
  prompts.report_reset = [t](bool ok, const QString& text) {
    const QString title = t->text("recovery_title");
    if (ok) QMessageBox::information(nullptr, title, text);
    else QMessageBox::warning(nullptr, title, text);
  };
  prompts.replace_without_backup = [t](const QString& reason) {
    auto box = make_backup_failed_box(reason, *t);
    box->exec();
    return box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
  };
  return prompts;
}

bool _handle_previous_crash_dialog(const RecoveryPrompts& prompts,
                                   const windows_startup::StartupMechanisms& mechanisms) {
  const TextTable& t = _settings_text(_read_json(_settings_path()));
  const auto detail = previous_crash_detail(_read_json(_session_state_path()), t.text("recovery_error").toStdString(),
                                            t.text("recovery_log").toStdString());
  if (!detail) return true;
  // Checked before and after every box: the signal's byte wakes only the box open when it came.
  const auto terminated = [&prompts] { return prompts.terminated && prompts.terminated(); };
  if (terminated()) return false;
  const RecoveryChoice choice = prompts.ask(QString::fromStdString(*detail));
  if (terminated()) return false;
  switch (choice) {
    case RecoveryChoice::quit: return false;
    case RecoveryChoice::reset_and_continue: {
      // Filled by the callback while the reset runs, so that the report can name the cause in the
      // user's language. It stays empty when the backup raised no question.
      std::optional<BackupFailure> unbacked;
      const Status reset = _reset_settings_to_factory([&](const BackupFailure& failure) {
        unbacked = failure;
        if (terminated() || !prompts.replace_without_backup) return false;
        const bool replace = prompts.replace_without_backup(backup_failure_text(failure, t));
        // A signal that comes while the question is open turns even a yes into a no, and the
        // settings stay.
        return replace && !terminated();
      });
      QString report = reset_report_text(reset, t, unbacked);
      // Kept apart from reset.ok: a reset that worked but whose start entry failed reports the
      // restored settings, a blank line and the failed steps, with ok false.
      bool ok = reset.ok;
      if (reset.ok) {
        if (const QStringList failed = apply_restored_startup_choice(mechanisms, t); !failed.isEmpty()) {
          report += "\n\n" + failed.join('\n');
          ok = false;
        }
      }
      // The reset may already be done here; the signal only suppresses the report and ends the
      // start.
      if (terminated()) return false;
      prompts.report_reset(ok, report);
      // A reset that failed or was declined still lets the start go on, with the settings as they
      // are.
      return !terminated();
    }
    case RecoveryChoice::continue_start: return true;
  }
  return true;
}

}  // namespace brilvane
