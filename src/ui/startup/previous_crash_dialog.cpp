#include "ui/startup/previous_crash_dialog.h"

#include <QPushButton>

#include "app/settings/factory_reset.h"
#include "app/startup/session_files.h"
#include "ui/text/text_catalog.h"

namespace brilvane {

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

bool _handle_previous_crash_dialog(const RecoveryPrompts& prompts) {
  const TextTable& t = _settings_text(_read_json(_settings_path()));
  const auto detail = previous_crash_detail(_read_json(_session_state_path()), t.text("recovery_error").toStdString(),
                                            t.text("recovery_log").toStdString());
  if (!detail) return true;
  switch (prompts.ask(QString::fromStdString(*detail))) {
    case RecoveryChoice::quit: return false;
    case RecoveryChoice::reset_and_continue: {
      const Status reset = _reset_settings_to_factory();
      prompts.report_reset(reset.ok, reset_report_text(reset, t));
      return true;
    }
    case RecoveryChoice::continue_start: return true;
  }
  return true;
}

}  // namespace brilvane
