#include "ui/startup/previous_crash_dialog.h"

#include <QPushButton>

#include "app/settings/factory_reset.h"
#include "app/startup/session_files.h"

namespace brilvane {
namespace {

constexpr const char* RECOVERY_TITLE = "异常恢复";

}  // namespace

std::unique_ptr<QMessageBox> make_previous_crash_box(const QString& detail) {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(QString::fromUtf8(RECOVERY_TITLE));
  box->setText(QString::fromUtf8("检测到上次启动未正常退出。"));
  box->setInformativeText(QString::fromUtf8("建议先恢复默认配置后再启动。") + detail);
  box->addButton(QString::fromUtf8("继续启动"), QMessageBox::AcceptRole);
  box->addButton(QString::fromUtf8("恢复默认并启动"), QMessageBox::DestructiveRole);
  box->addButton(QString::fromUtf8("退出"), QMessageBox::RejectRole);
  return box;
}

RecoveryPrompts qt_recovery_prompts() {
  RecoveryPrompts prompts;
  prompts.ask = [](const QString& detail) {
    auto box = make_previous_crash_box(detail);
    box->exec();
    const auto role = box->buttonRole(box->clickedButton());
    if (role == QMessageBox::RejectRole) return RecoveryChoice::quit;
    if (role == QMessageBox::DestructiveRole) return RecoveryChoice::reset_and_continue;
    return RecoveryChoice::continue_start;
  };
  prompts.report_reset = [](bool ok, const QString& text) {
    const QString title = QString::fromUtf8(RECOVERY_TITLE);
    if (ok) QMessageBox::information(nullptr, title, QString::fromUtf8("已恢复默认配置。\n") + text);
    else QMessageBox::warning(nullptr, title, QString::fromUtf8("恢复失败，请手动检查配置文件。\n") + text);
  };
  return prompts;
}

bool _handle_previous_crash_dialog(const RecoveryPrompts& prompts) {
  const auto detail = previous_crash_detail(_read_json(_session_state_path()));
  if (!detail) return true;
  switch (prompts.ask(QString::fromStdString(*detail))) {
    case RecoveryChoice::quit: return false;
    case RecoveryChoice::reset_and_continue: {
      const Status reset = _reset_settings_to_factory();
      prompts.report_reset(reset.ok, QString::fromStdString(reset.code));
      return true;
    }
    case RecoveryChoice::continue_start: return true;
  }
  return true;
}

}  // namespace brilvane
