#include "ui/support/debug_console.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <array>

namespace brilvane {
namespace {

constexpr double DEBUG_PANEL_WIDTH_SHARE = 0.64;
constexpr int DEBUG_PANEL_GAP = 8;
constexpr int DEBUG_PANEL_CORNER_INSET = 12;

}  // namespace

QRect debug_panel_geometry(const QRect& main_frame, int main_width, const QRect& avail, int panel_height,
                           int hint_height, const QRect& status_bar, const QMargins& panel_frame) {
  const double share = std::clamp(DEBUG_PANEL_WIDTH_SHARE * main_width, double(DEBUG_PANEL_MIN_WIDTH),
                                  double(DEBUG_PANEL_MAX_WIDTH));
  const int w = static_cast<int>(share);
  int base = panel_height;
  if (base == 0) base = hint_height;
  if (base == 0) base = DEBUG_PANEL_DEFAULT_HEIGHT;
  const int h = std::max(DEBUG_PANEL_MIN_HEIGHT, base);
  // The places are worked out for the panel's whole frame, title bar included.
  const int fw = w + panel_frame.left() + panel_frame.right();
  const int fh = h + panel_frame.top() + panel_frame.bottom();
  const auto client_at = [&](const QPoint& frame_corner) {
    return QRect(frame_corner + QPoint(panel_frame.left(), panel_frame.top()), QSize(w, h));
  };

  const auto fits = [&](const QPoint& p) {
    return p.x() >= avail.left() && p.y() >= avail.top() && p.x() + fw <= avail.right() + 1 &&
           p.y() + fh <= avail.bottom() + 1;
  };
  // The lowest frame top that keeps the panel above the status bar with a gap.
  const int above_status_bar_y = status_bar.top() - DEBUG_PANEL_GAP - fh;
  const int beside_y = std::max(avail.top(), main_frame.bottom() - fh);
  const std::array<QPoint, 4> candidates{
      QPoint(main_frame.right() + DEBUG_PANEL_GAP, beside_y),
      QPoint(main_frame.left() - fw - DEBUG_PANEL_GAP, beside_y),
      QPoint(main_frame.left() + std::max(DEBUG_PANEL_GAP, (main_frame.width() - fw) / 2),
             main_frame.bottom() + DEBUG_PANEL_GAP),
      QPoint(main_frame.left() + std::max(DEBUG_PANEL_GAP, main_frame.width() - fw - DEBUG_PANEL_CORNER_INSET),
             std::max(avail.top(), above_status_bar_y)),
  };
  for (const QPoint& candidate : candidates) {
    if (fits(candidate)) return client_at(candidate);
  }
  const int x = std::max(avail.left(), std::min(main_frame.left(), avail.right() - fw + 1));
  const int y =
      std::max(avail.top(), std::min({main_frame.bottom() - fh, avail.bottom() - fh + 1, above_status_bar_y}));
  return client_at(QPoint(x, y));
}

void DebugConsole::set_visible(bool visible) {
  on_ = visible;
  if (host_.state_changed) host_.state_changed(on_);
  if (on_) {
    show_lines();
    layout();
  } else if (widgets_.panel) {
    widgets_.panel->hide();
  }
  if (widgets_.toggle && host_.active_text) {
    widgets_.toggle->setText(host_.active_text().text(on_ ? "debug_hide" : "debug_show"));
  }
}

void DebugConsole::on_panel_closed(int) {
  if (on_) set_visible(false);
}

void DebugConsole::layout() {
  QWidget* window = widgets_.window;
  QDialog* panel = widgets_.panel;
  if (!window || !panel || !widgets_.status_bar) return;
  // The panel goes with a minimised or hidden window and comes back with it: a panel shown over an
  // iconic window makes the window manager bring the window back.
  if (!window->isVisible() || window->isMinimized()) {
    panel->hide();
    return;
  }
  const QRect main_frame = window->frameGeometry();
  const QPoint center = window->mapToGlobal(window->rect().center());
  QScreen* screen = QGuiApplication::screenAt(center);
  if (!screen) screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect avail = screen ? screen->availableGeometry() : main_frame;
  const QRect status_bar(widgets_.status_bar->mapToGlobal(QPoint(0, 0)), widgets_.status_bar->size());
  // The panel's frame is known once the window manager has framed it; until then the window's own
  // stands in (the same window manager draws both).
  const auto frame_of = [](const QWidget& w) {
    const QRect client = w.geometry(), frame = w.frameGeometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
  };
  QMargins panel_frame = frame_of(*panel);
  if (panel_frame.isNull()) panel_frame = frame_of(*window);
  panel->setGeometry(debug_panel_geometry(main_frame, window->width(), avail, panel->height(),
                                          panel->sizeHint().height(), status_bar, panel_frame));
  if (on_) {
    // A window manager that iconifies the panel with its window leaves it marked minimised, and a
    // panel shown so is mapped iconic again: it comes back in the normal state at every restore.
    if (panel->isMinimized()) panel->setWindowState(panel->windowState() & ~Qt::WindowMinimized);
    panel->show();
    panel->raise();
    panel->activateWindow();
  }
}

void DebugConsole::refresh() {
  if (on_) show_lines();
}

void DebugConsole::show_lines() {
  if (!widgets_.text || !host_.debug_lines) return;
  widgets_.text->setPlainText(host_.debug_lines().join('\n'));
  QScrollBar* bar = widgets_.text->verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace brilvane
