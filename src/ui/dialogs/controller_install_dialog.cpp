// ControllerInstallDialog: construction, the window's events, the close steps, and the opening from
// the main window.
#include "ui/dialogs/controller_install_dialog.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include "ui/dialogs/dialog_placement.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/dialogs/kept_dialog.h"
#include "ui/dialogs/window_modal.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/event_guard.h"

namespace brilvane {
namespace {

const QColor INSTALL_DIALOG_BACKGROUND(8, 13, 22);  // the style sheet's #080d16

const TextTable& dialog_texts(const TextTable* text) {
  if (text != nullptr && !text->empty()) return *text;
  return I18N().at(std::string(FALLBACK_LANG));
}

}  // namespace

ControllerInstallDialog::ControllerInstallDialog(AppController& controller, QWidget* parent, const TextTable* text,
                                                 std::shared_ptr<Clock> clock)
    : QDialog(parent),
      controller(controller),
      _t(dialog_texts(text)),
      clock_(clock ? std::move(clock) : make_steady_clock()),
      write_(this, [](const char* what, const SerialWorker::ResultStep& step) { run_guarded(what, step); }) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  make_window_modal(*this);
  setAttribute(Qt::WA_OpaquePaintEvent);

  setWindowTitle(this->text("install_settings_title", "Light Strip Installation"));
  setMinimumSize(860, 860);
  _build_ui();
  place_over_parent_when_shown(*this);

  _timer = new QTimer(this);
  _timer->setInterval(INSTALL_TICK_MS);
  connect(_timer, &QTimer::timeout, this, [this] { run_guarded("install tick", [this] { _tick(); }); });
  _auto_save_timer = new QTimer(this);
  _auto_save_timer->setSingleShot(true);
  _auto_save_timer->setInterval(INSTALL_AUTO_SAVE_MS);
  connect(_auto_save_timer, &QTimer::timeout, this, [this] { run_guarded("install auto-save", [this] { _save(); }); });
  begin_opening(controller.get_ambient_controller_info());
}

void ControllerInstallDialog::reopen(const Json& info) {
  closing_ = false;
  _closed = false;
  close_result_ = QDialog::Rejected;
  final_write_started_ = false;
  _save_pending = false;
  _move_pause_until = 0.0;
  status_label->clear();
  // Emptied first, the count editors keep neither the caret nor the undo steps of the last opening.
  for (QSpinBox* spin : {preview->h_spin, preview->v_spin}) spin->clear();
  // The focus goes where a new dialog's would.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  fit_to_screen();
  content_scroll->verticalScrollBar()->setValue(0);
  begin_opening(info);
}

void ControllerInstallDialog::begin_opening(const Json& info) {
  _info = info.is_object() ? info : Json::object();
  _load_info(_info);
  _anim_t0 = clock_->now();
  _timer->start();
  // Install mode is entered on the first turn of the dialog's own event loop, not while it is built.
  QTimer::singleShot(0, this, [this] { run_guarded("install mode", [this] { _enter_install_mode(); }); });
}

ControllerInstallDialog::~ControllerInstallDialog() {
  // Dropped without its close steps (its owner went away mid-run): the strip is still handed back,
  // once no write can resume the test pattern behind it.
  write_.finish();
  if (_entered && !_closed) {
    try {
      controller.exit_install_mode();
    } catch (...) {
      // Nothing is left to tell: the dialog is going away.
    }
  }
}

bool ControllerInstallDialog::auto_save_scheduled() const { return _auto_save_timer->isActive(); }

bool ControllerInstallDialog::animating() const { return _timer->isActive(); }

void ControllerInstallDialog::paintEvent(QPaintEvent*) {
  run_guarded("install dialog paint", [this] {
    QPainter painter(this);
    painter.fillRect(rect(), INSTALL_DIALOG_BACKGROUND);
  });
}

void ControllerInstallDialog::moveEvent(QMoveEvent* event) {
  run_guarded("install dialog move", [this] { _move_pause_until = clock_->now() + INSTALL_MOVE_PAUSE_S; });
  QDialog::moveEvent(event);
}

void ControllerInstallDialog::closeEvent(QCloseEvent* event) {
  if (!_closed) {
    run_guarded("install dialog close", [this] { begin_close(QDialog::Rejected); });
    if (!_closed) {
      event->ignore();  // the dialog ends once the last write has come back
      return;
    }
  }
  QDialog::closeEvent(event);
}

void ControllerInstallDialog::done(int result) {
  if (_closed) {
    QDialog::done(result);
    return;
  }
  run_guarded("install dialog end", [&] { begin_close(result); });
}

void ControllerInstallDialog::begin_close(int result) {
  if (closing_) return;  // already waiting for the last write
  closing_ = true;
  close_result_ = result;
  _timer->stop();
  // A count typed but not yet entered is part of the layout the user leaves behind.
  run_guarded("install typed counts", [this] { preview->commit_typed_counts(); });
  _auto_save_timer->stop();
  continue_close();
}

void ControllerInstallDialog::continue_close() {
  if (write_.busy()) return;  // its outcome continues the close
  bool writing = false;
  run_guarded("install last write", [&] {
    if (!_entered || _loading_info || final_write_started_) return;
    const InstallLayout layout = _current_layout_tuple();
    if (_last_saved_layout && layout == *_last_saved_layout) return;
    final_write_started_ = true;
    start_write(layout);
    writing = true;
  });
  if (!writing) finish_close();
}

void ControllerInstallDialog::finish_close() {
  try {
    controller.exit_install_mode();
  } catch (...) {
    // Leaving install mode only resets the controller's own state; the dialog ends regardless.
  }
  _entered = false;
  _closed = true;
  QDialog::done(close_result_);
}

bool run_controller_install_dialog(AppController& controller, const TextTable& text, QWidget* parent,
                                   QPointer<ControllerInstallDialog>& kept) {
  const Json info = controller.get_ambient_controller_info();
  if (!info.is_object() || !truth_value(info.value("connected", Json(false)))) {
    window_modal_box(parent, QMessageBox::Warning,
                     text.text("install_settings_title", QStringLiteral("Light Strip Installation")),
                     text.text("install_disconnected",
                               QStringLiteral("Monitor lightstrip controller is not connected.")));
    return false;
  }
  std::unique_ptr<ControllerInstallDialog> unowned;
  dialog_for_opening(kept, unowned, parent, text, info, [&] {
    return std::make_unique<ControllerInstallDialog>(controller, parent, &text);
  }).exec();
  return true;
}

}  // namespace brilvane
