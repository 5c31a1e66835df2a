#include "ui/dialogs/settings_saver.h"

#include <QMessageBox>
#include <exception>

#include "app/settings/settings_manager.h"
#include "ui/widgets/event_guard.h"

namespace brilvane {

SettingsSaver::SettingsSaver(LogLine log_line, ShowFailure show_failure)
    : log_line_(std::move(log_line)), show_failure_(std::move(show_failure)) {}

bool SettingsSaver::save(SettingsManager& store, const Json& document) {
  QString error;
  try {
    store.save(document);
    failure_shown_ = false;
    return true;
  } catch (const std::exception& failure) {
    error = QString::fromUtf8(failure.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  // A report that fails must not turn a failed save into a failed handler.
  run_guarded("settings save failure", [&] {
    if (log_line_)
      log_line_(QStringLiteral("[settings] save failed: ") + error + QStringLiteral(" (tried again with the next save)"));
    if (!failure_shown_ && show_failure_) {
      failure_shown_ = true;
      show_failure_(QStringLiteral("Settings save failed: ") + error);
    }
  });
  return false;
}

void show_warning_without_waiting(QWidget* parent, const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace brilvane
