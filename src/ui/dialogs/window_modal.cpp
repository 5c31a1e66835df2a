#include "ui/dialogs/window_modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <map>
#include <QWindow>  // the argument of focusWindowChanged, queued

namespace brilvane {
namespace {

// `widget` is `ancestor` or lies in it, across window boundaries (a box in a dialog in a window).
bool within(const QWidget* widget, const QWidget* ancestor) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (widget == ancestor) return true;
  return false;
}

const QWidget* outermost(const QWidget* widget) {
  while (widget->parentWidget() != nullptr) widget = widget->parentWidget();
  return widget;
}

// The modal window that keeps input from `window`: the newest modal window, when `window` is
// neither it nor one of its own, and both belong to the same main window.
QWidget* modal_over(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (window == nullptr || modal == nullptr || within(window, modal)) return nullptr;
  return outermost(window) == outermost(modal) ? modal : nullptr;
}

// Once per application. A click on a window that a box blocks (its body or its title bar) makes the
// window manager give that window the keyboard, and the box over it, though it stays on top, would
// hear no key until clicked itself: the box asks for the keyboard back. Queued, so the box is asked
// for once Qt has finished the change, and only when it still blocks the window that has the keyboard.
void hand_the_keyboard_to_the_modal_window() {
  static QPointer<QObject> watching;  // goes with the application
  if (watching || qApp == nullptr) return;
  watching = new QObject(qApp);
  QObject::connect(
      qApp, &QGuiApplication::focusWindowChanged, watching,
      [] {
        if (QWidget* modal = modal_over(QApplication::activeWindow())) modal->activateWindow();
      },
      Qt::QueuedConnection);
}

}  // namespace

void make_window_modal(QDialog& dialog) {
  dialog.setWindowModality(Qt::WindowModal);
  hand_the_keyboard_to_the_modal_window();
}

QWidget* box_parent(QWidget* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (window == nullptr || modal == nullptr) return window;
  // A widget inside a dialog asks for its dialog.
  return within(modal, window->window()) ? modal : window;
}

void keep_standard_button_icons(QMessageBox& box) {
  static std::map<QMessageBox::StandardButton, QIcon> kept;
  for (QAbstractButton* button : box.buttons()) {
    const QMessageBox::StandardButton which = box.standardButton(button);
    if (which == QMessageBox::NoButton) continue;
    QIcon& icon = kept[which];
    if (icon.isNull()) icon = button->icon();
    else button->setIcon(icon);
  }
}

QMessageBox::StandardButton window_modal_box(QWidget* window, QMessageBox::Icon icon, const QString& title,
                                             const QString& text, QMessageBox::StandardButtons buttons) {
  const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, box_parent(window));
  keep_standard_button_icons(*box);
  make_window_modal(*box);
  const auto answer = static_cast<QMessageBox::StandardButton>(box->exec());
  delete box.data();  // null when its parent took it along (exec then gave NoButton)
  return answer;
}

}  // namespace brilvane
