#pragma once
// Dialogs and message boxes that block only the window they belong to, never the whole
// application: the tray icon is a window of its own, and its menu (Show, Exit) must answer
// whatever dialog or box is open. A box stands over the newest dialog or box open over its
// window, so the window manager keeps it above the one that opened it. A click on a window that a
// dialog or box blocks leaves the keyboard with that dialog or box. A box adds nothing to Qt's
// pixmap cache that the next box does not find again. GUI thread only.
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace brilvane {

// Makes `dialog` modal to its parent window alone, from its next show on. From the first call on,
// whenever the window manager gives the keyboard to a window that a modal dialog or box blocks
// (a click on its body or title bar), the newest modal dialog or box of that main window asks for
// the keyboard back.
void make_window_modal(QDialog& dialog);

// The parent for a box or dialog that `window` opens now: the newest modal dialog or box open
// over `window` or over the dialog `window` stands in (one of its dialogs, or a box over one),
// else `window` itself. A box parented to the main window while one of its dialogs is open blocks
// that dialog too, and a click on the dialog lets the window manager raise it over the box:
// neither then takes input.
QWidget* box_parent(QWidget* window);

// Gives the standard buttons of `box` (OK, Yes, No…) the icons the first box of the process gave
// them. Each new box makes its buttons new icons, and Qt's pixmap cache keeps the picture of every
// icon a button has painted, keyed by that icon: without this, every box would add its buttons'
// pictures to the cache until it is full.
void keep_standard_button_icons(QMessageBox& box);

// A message box over `box_parent(window)`, modal to that window alone; waits for the answer and
// returns the button that closed it (Escape and the title bar's close give the box's escape
// button). A box whose parent goes away meanwhile (a progress dialog its transfer closes) goes
// with it and gives NoButton.
QMessageBox::StandardButton window_modal_box(QWidget* window, QMessageBox::Icon icon, const QString& title,
                                             const QString& text,
                                             QMessageBox::StandardButtons buttons = QMessageBox::Ok);

}  // namespace brilvane
