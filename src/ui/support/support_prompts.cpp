/*
 * Puts the support tools' questions and messages on screen and passes URLs to the desktop. The
 * plain boxes all go through window_modal_box, whereas the report box is built here, because it
 * needs selectable text and its own style. Building it is separate from running it, so its
 * properties can be examined without waiting for a user.
 */
#include "ui/support/support_prompts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>

#include "ui/dialogs/window_modal.h"

namespace brilvane {
namespace {

// Qt itself gives the text label the object name qt_msgbox_label; if that name changed, the width
// rule would silently stop matching.
constexpr const char* REPORT_BOX_STYLE =
    "QMessageBox { background: #1f232e; color: #eef4ff; }"
    "QMessageBox QLabel { color: #eef4ff; }"
    // The width is the text's alone: the icon's label stays as narrow as its icon.
    "QMessageBox QLabel#qt_msgbox_label { min-width: 460px; }"
    "QMessageBox QPushButton { background: rgba(47,155,255,0.82); border: 1px solid rgba(140,198,255,0.9);"
    " border-radius: 8px; padding: 6px 14px; color: #ffffff; min-width: 80px; }"
    "QMessageBox QPushButton:hover { background: rgba(57,170,255,0.92); }";

}  // namespace

void DesktopPrompts::information(QWidget* parent, const QString& title, const QString& text) {
  window_modal_box(parent, QMessageBox::Information, title, text);
}

void DesktopPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
  window_modal_box(parent, QMessageBox::Warning, title, text);
}

void DesktopPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
  window_modal_box(parent, QMessageBox::Critical, title, text);
}

bool DesktopPrompts::question(QWidget* parent, const QString& title, const QString& text) {
  return window_modal_box(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

// A box with a Qt parent is also owned by that parent, so the caller must destroy or release the
// pointer before the parent goes, or the box would be deleted twice.
std::unique_ptr<QMessageBox> make_report_box(QWidget* parent, const QString& title, const QString& text, bool ok) {
  auto box = std::make_unique<QMessageBox>(box_parent(parent));
  box->setWindowTitle(title);
  box->setIcon(ok ? QMessageBox::Information : QMessageBox::Warning);
  box->setText(text);
  box->setStandardButtons(QMessageBox::Ok);
  keep_standard_button_icons(*box);
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->setStyleSheet(REPORT_BOX_STYLE);
  make_window_modal(*box);
  return box;
}

void DesktopPrompts::selectable_report(QWidget* parent, const QString& title, const QString& text, bool ok) {
  // Watched: a parent that goes away while the box waits takes the box along.
  const QPointer<QMessageBox> box = make_report_box(parent, title, text, ok).release();
  // This runs a nested event loop until the box closes, so other code, including the destruction
  // of the parent, can run before it returns.
  box->exec();
  // Null if the parent has already deleted the box, and deleting null does nothing.
  delete box.data();
}

bool DesktopPrompts::open_url(const QUrl& url) { return QDesktopServices::openUrl(url); }

// Created at the first call and kept until the process ends, so callers may hold on to the
// reference.
SupportPrompts& desktop_prompts() {
  static DesktopPrompts prompts;
  return prompts;
}

}  // namespace brilvane
