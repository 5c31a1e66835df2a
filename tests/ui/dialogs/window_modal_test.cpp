// Which window a box stands over: the newest modal dialog or box open over the window that asks for
// it, else that window; a window the box blocks hands the keyboard on to it; and a box whose parent
// goes away while it waits goes with it, harmlessly.
#include "ui/dialogs/window_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/event_loop.h"

namespace brilvane {
namespace {

// The active modal window, once Qt has one.
QWidget* wait_for_modal() {
  test::process_until(10000, [] { return QApplication::activeModalWidget() != nullptr; });
  return QApplication::activeModalWidget();
}

TEST(WindowModal, ABoxStandsOverTheNewestDialogOrBoxOpenOverItsWindow) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    QWidget window, other;
    window.show();
    other.show();
    check(box_parent(&window) == &window && box_parent(nullptr) == nullptr, "nothing open: the window itself");
    QDialog dialog(&window);
    make_window_modal(dialog);
    dialog.show();
    check(wait_for_modal() == &dialog, "the dialog is modal");
    check(box_parent(&window) == &dialog, "a dialog of the window is open: over it");
    check(box_parent(&other) == &other, "a window the dialog does not belong to keeps its own");
    QWidget page(&dialog);  // a page of the dialog, as the feedback tab is the settings'
    check(box_parent(&page) == &dialog, "a page of the dialog: over the dialog");
    QMessageBox* first = nullptr;
    QWidget* first_parent = nullptr;
    QWidget* second_parent = nullptr;
    QWidget* page_parent = nullptr;
    QWidget* second_box = nullptr;
    QTimer::singleShot(0, [&] {
      first = qobject_cast<QMessageBox*>(wait_for_modal());
      first_parent = first ? first->parentWidget() : nullptr;
      // A second box while the first waits (a report that arrives meanwhile) goes over the first.
      QTimer::singleShot(0, [&] {
        auto* second = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        second_parent = second ? second->parentWidget() : nullptr;
        page_parent = box_parent(&page);
        second_box = second;
        if (second) second->done(QMessageBox::Ok);
        if (first) first->done(QMessageBox::Ok);
      });
      window_modal_box(&window, QMessageBox::Information, "second", "text");
    });
    const QMessageBox::StandardButton answer = window_modal_box(&window, QMessageBox::Information, "first", "text");
    check(first_parent == &dialog, "the box asked for by the window stands over its dialog");
    check(first != nullptr && second_parent == first, "the next one over the box before it");
    check(second_box != nullptr && page_parent == second_box,
          "a page of the dialog asks while boxes are open: over the newest box");
    check(answer == QMessageBox::Ok, "the answer is the button that closed the box");
    return check.failures();
  });
}

// A window activated while a dialog and a box over it block it (as a click on it makes the window
// manager do) hands the activation to the box; so do the dialog and another window of the same main
// window. A window of its own keeps it, and so does the main window once the box and dialog are closed.
TEST(WindowModal, AWindowTheBoxBlocksHandsTheKeyboardToIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    QWidget window, other;
    QDialog panel(&window, Qt::Tool);  // a tool window of the main window, as the debug console
    window.show();
    panel.show();
    other.show();
    QDialog dialog(&window);
    make_window_modal(dialog);
    dialog.show();
    QMessageBox box(QMessageBox::Information, "box", "text", QMessageBox::Ok, &dialog);
    make_window_modal(box);
    box.show();
    check(wait_for_modal() == &box, "the box is modal");
    const auto active_after = [](QWidget& clicked, QWidget* expected) {
      clicked.activateWindow();
      return test::process_until(10000, [expected] { return QApplication::activeWindow() == expected; });
    };
    check(active_after(dialog, &box), "the dialog under the box: the box");
    check(active_after(window, &box), "the main window: the box");
    check(active_after(panel, &box), "the main window's tool window: the box");
    check(active_after(other, &other), "a window of its own keeps it");
    box.hide();
    check(active_after(window, &dialog), "the box closed: the dialog over the main window");
    dialog.hide();
    check(active_after(window, &window), "nothing open: the main window keeps it");
    return check.failures();
  });
}

// A progress dialog that its transfer closes while a box waits over it takes the box along; the
// box's wait ends with no button instead of deleting the box a second time. A box left standing
// (over another parent) is closed after 10 s, so the fault fails the test instead of holding it.
TEST(WindowModal, ABoxWhoseParentGoesAwayEndsWithIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    QWidget window;
    window.show();
    QPointer<QProgressDialog> progress = new QProgressDialog(&window);
    progress->setWindowModality(Qt::WindowModal);
    progress->show();
    check(wait_for_modal() == progress, "the progress dialog is modal");
    QPointer<QWidget> box;
    QTimer left_standing;
    left_standing.setSingleShot(true);
    QObject::connect(&left_standing, &QTimer::timeout, [&box] {
      if (auto* standing = qobject_cast<QMessageBox*>(box.data())) standing->done(QMessageBox::Ok);
    });
    QTimer::singleShot(0, [&] {
      box = wait_for_modal();
      progress->deleteLater();  // as the download's end does
      left_standing.start(10000);
    });
    const QMessageBox::StandardButton answer = window_modal_box(&window, QMessageBox::Warning, "title", "text");
    check(progress.isNull() && box.isNull(), "the progress dialog went, and the box with it");
    check(answer == QMessageBox::NoButton, "no button closed the box");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
