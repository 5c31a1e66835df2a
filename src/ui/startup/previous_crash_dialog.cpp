#include "ui/startup/previous_crash_dialog.h"

#include <QPushButton>

#include "app/settings/factory_reset.h"
#include "app/startup/session_files.h"
#include "ui/text/text_catalog.h"
#include "ui/window/window_settings.h"

namespace brilvane {
namespace {

// Start with the desktop follows the restored document, as it follows a saved Settings dialog: an
// entry left behind would start the program at the next log-in against the settings it now has.
Status apply_restored_startup_choice(const windows_startup::StartupMechanisms& mechanisms) {
  const Json ui = object_member(_read_json(_settings_path()), "ui");
  const auto switched_on = [&ui](const char* key) {
    const Json* value = find_member(ui, key);
    return value != nullptr && _to_bool(*value, false);
  };
  return windows_startup::apply(switched_on("auto_start"), switched_on("auto_start_admin"), mechanisms);
}

}  // namespace

std::unique_ptr<QMessageBox> make_previous_crash_box(const QString& detail, const TextTable& t) {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(t.text("recovery_title"));
  box->setText(t.text("recovery_text"));
  box->setInformativeText(t.text("recovery_advice") + detail);
  box->addButton(t.text("recovery_continue"), QMessageBox::AcceptRole);
  box->addButton(t.text("recovery_reset"), QMessageBox::DestructiveRole);
  box->addButton(t.text("recovery_quit"), QMessageBox::RejectRole);
  return box;
}

QString reset_report_text(const Status& reset, const TextTable& t) {
  if (!reset.ok) {
    const std::string reason = factory_reset_failure(reset);
    return t.text("recovery_reset_failed") + (reason.empty() ? QString() : '\n' + QString::fromStdString(reason));
  }
  QString text = t.text("recovery_reset_done");
  if (const auto backup = factory_reset_backup(reset))
    text += '\n' + fill_placeholders(t.text("recovery_reset_backup"),
                                     {{"path", QString::fromStdString(backup->string())}});
  return text;
}

RecoveryPrompts qt_recovery_prompts() {
  // Read before a reset, which would bring the language back to the system's.
  const TextTable* t = &_settings_text(_read_json(_settings_path()));
  RecoveryPrompts prompts;
  prompts.ask = [t](const QString& detail) {
    auto box = make_previous_crash_box(detail, *t);
    box->exec();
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
  return prompts;
}

bool _handle_previous_crash_dialog(const RecoveryPrompts& prompts,
                                   const windows_startup::StartupMechanisms& mechanisms) {
  const TextTable& t = _settings_text(_read_json(_settings_path()));
  const auto detail = previous_crash_detail(_read_json(_session_state_path()), t.text("recovery_error").toStdString(),
                                            t.text("recovery_log").toStdString());
  if (!detail) return true;
  switch (prompts.ask(QString::fromStdString(*detail))) {
    case RecoveryChoice::quit: return false;
    case RecoveryChoice::reset_and_continue: {
      const Status reset = _reset_settings_to_factory();
      QString report = reset_report_text(reset, t);
      bool ok = reset.ok;
      if (reset.ok) {
        if (const Status startup = apply_restored_startup_choice(mechanisms); !startup.ok) {
          report += QString::fromStdString("\n\nStartup apply failed: " + startup.code);
          ok = false;
        }
      }
      prompts.report_reset(ok, report);
      return true;
    }
    case RecoveryChoice::continue_start: return true;
  }
  return true;
}

}  // namespace brilvane
