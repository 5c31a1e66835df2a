#include "ui/dialogs/window_modal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace brilvane {

void make_window_modal(QDialog& dialog) { dialog.setWindowModality(Qt::WindowModal); }

QWidget* box_parent(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (window == nullptr || modal == nullptr) return window;
  const QWidget* top = window->window();  // a widget inside a dialog asks for its dialog
  for (const QWidget* owner = modal; owner != nullptr; owner = owner->parentWidget())
    if (owner == top) return modal;
  return window;
}

QMessageBox::StandardButton window_modal_box(QWidget* window, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, box_parent(window));
  make_window_modal(*box);
  const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
  delete box.data();  // null when its parent took it along (exec then gave NoButton)
  return answer;
}

}  // namespace brilvane
