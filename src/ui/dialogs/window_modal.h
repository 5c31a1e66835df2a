#pragma once
// Dialogs and message boxes that block only the window they belong to, never the whole
// application: the tray icon is a window of its own, and its menu (Show, Exit) must answer
// whatever dialog or box is open. GUI thread only.
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace brilvane {

// Makes `dialog` modal to its parent window alone, from its next show on.
void make_window_modal(QDialog& dialog);

// A message box over `parent`, modal to that window alone; waits for the answer and returns the
// button that closed it (Escape and the title bar's close give the box's escape button).
QMessageBox::StandardButton window_modal_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace brilvane
