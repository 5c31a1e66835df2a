#include "ui/dialogs/window_modal.h"

#include <QDialog>

namespace brilvane {

void make_window_modal(QDialog& dialog) { dialog.setWindowModality(Qt::WindowModal); }

QMessageBox::StandardButton window_modal_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons, parent);
  make_window_modal(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace brilvane
