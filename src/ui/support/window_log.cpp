// The window log, the debug lines and the debug console. The support-tools issue builds the
// runtime log file, the standard-stream capture and trace streaming on top of these.
#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTime>

#include "ui/window/main_window.h"

namespace brilvane {

// For now: keeps the ten newest lines (newest first) and the marquee text, and copies the line to the debug console.
void MainWindow::_log(const QString& message) {
  const QString line = "[" + QTime::currentTime().toString("HH:mm:ss") + "] " + message;
  _logs.push_front(line);
  QStringList lines;
  for (const QString& kept : _logs) lines << kept;
  _marquee_source = lines.join(" | ");
  _append_debug_line(line);
}

// For now: keeps the newest 300 lines and shows them in the console while it is visible (no runtime log file yet).
void MainWindow::_append_debug_line(const QString& line) {
  _debug_lines.push_back(line);
  if (debug_text && debug_panel && debug_panel->isVisible()) {
    debug_text->append(line);
    debug_text->verticalScrollBar()->setValue(debug_text->verticalScrollBar()->maximum());
  }
}

// For now: moves every queued line into the debug lines.
void MainWindow::_drain_stream_queue() {
  while (std::optional<QString> line = _stream_queue.take()) _append_debug_line(*line);
}

// For now: writes no runtime log file, so the boot line reports it as disabled.
void MainWindow::_init_runtime_log_file() { _runtime_log_path.reset(); }

// For now: the controller's trace lines are not streamed into the console.
void MainWindow::_sync_trace_streaming() {}

// For now: the standard streams are not captured.
void MainWindow::_install_stream_hooks() {}

// For now: nothing was captured, so nothing is given back.
void MainWindow::_restore_stream_hooks() {}

// For now: places the console below the window's frame, inside the window's screen, and shows it while wanted.
void MainWindow::_layout_debug_panel() {
  if (!debug_panel || !status_bar) return;
  const int width = std::max(720, std::min(1200, static_cast<int>(0.64 * this->width())));
  int height = debug_panel->height();
  if (height == 0) height = debug_panel->sizeHint().height();
  if (height == 0) height = 220;
  height = std::max(180, height);
  const QRect frame = frameGeometry();
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, width, height);
  const int x = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - width + 1));
  const int y = std::clamp(frame.bottom() + 8, area.top(), std::max(area.top(), area.bottom() - height + 1));
  debug_panel->setGeometry(x, y, width, height);
  if (_debug_panel_visible) {
    debug_panel->show();
    debug_panel->raise();
    debug_panel->activateWindow();
  }
}

// For now: shows or hides the console and renames the toggle; the choice is not saved.
void MainWindow::_set_debug_panel_visible(bool visible) {
  _debug_panel_visible = visible;
  if (visible) {
    QStringList lines;
    for (const QString& line : _debug_lines) lines << line;
    debug_text->setPlainText(lines.join("\n"));
    debug_text->verticalScrollBar()->setValue(debug_text->verticalScrollBar()->maximum());
    _layout_debug_panel();
    debug_panel->show();
    debug_panel->raise();
  } else {
    debug_panel->hide();
  }
  btn_debug_toggle->setText(visible ? _active_text().text("debug_hide") : _active_text().text("debug_show"));
}

void MainWindow::_toggle_debug_panel() { _set_debug_panel_visible(!_debug_panel_visible); }

void MainWindow::_on_debug_panel_closed(int) {
  if (_debug_panel_visible) _set_debug_panel_visible(false);
}

// For now: marks the start-up UI as ready; no notice is pending yet.
void MainWindow::_flush_startup_notices() { _startup_ui_ready = true; }

}  // namespace brilvane
