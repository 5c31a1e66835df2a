// The window's fixed geometry per screen and its widgets' sizes per size tier. Every move and
// resize runs a pass at once and restarts a 120 ms timer; its forced pass then brings the window
// back to the tier's target size inside the available area of the screen it stands on. A
// minimised window is not fitted until it is restored.
#include "ui/window/adaptive_geometry.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QScopedValueRollback>
#include <QWindow>
#include <algorithm>

#include "ui/widgets/card_frame.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/no_wheel_scroll_area.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/main_window.h"

namespace brilvane {

AdaptiveGeometry adaptive_geometry(const QRect& available, int frame_height, const QMargins& decorations) {
  const int aw = available.width();
  const int ah = available.height();
  AdaptiveGeometry g;
  g.tier = ah <= 980 ? 2 : ah <= 1100 ? 1 : 0;
  if (g.tier == 0 && frame_height >= std::min(ah, 1040)) g.tier = 1;
  g.minimum = g.tier >= 1 ? QSize(1120, 640) : QSize(1280, 760);
  const int spare_w = std::max(8, decorations.left() + decorations.right());
  const int spare_h = std::max(8, decorations.top() + decorations.bottom());
  int max_h = std::max(g.minimum.height(), ah - spare_h);
  if (g.tier == 1) max_h = std::min(max_h, 900);
  if (g.tier == 2) max_h = std::min(max_h, 860);
  g.maximum = QSize(std::max(g.minimum.width(), aw - spare_w), max_h);
  g.target = QSize(std::max(g.minimum.width(), std::min(g.maximum.width(), 1366)),
                   std::max(g.minimum.height(), std::min(g.maximum.height(), 768)));
  return g;
}

QMargins frame_decorations(const QRect& frame, const QRect& client) {
  return {std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
          std::max(0, frame.right() - client.right()), std::max(0, frame.bottom() - client.bottom())};
}

QPoint clamped_frame_position(const QRect& frame, const QRect& available) {
  const int x = std::min(std::max(frame.left(), available.left()),
                         std::max(available.left(), available.right() - frame.width() + 1));
  const int y = std::min(std::max(frame.top(), available.top()),
                         std::max(available.top(), available.bottom() - frame.height() + 1));
  return {x, y};
}

QRect MainWindow::_current_available_geometry() const {
  const QRect frame = frameGeometry();
  QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
  if (!screen) screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
  if (!screen) {
    long best = -1;
    for (QScreen* candidate : QGuiApplication::screens()) {
      const QRect overlap = frame.intersected(candidate->geometry());
      const long area = static_cast<long>(std::max(0, overlap.width())) * std::max(0, overlap.height());
      if (area > best) best = area, screen = candidate;
    }
  }
  if (!screen && windowHandle()) screen = windowHandle()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : geometry();
}

void MainWindow::_apply_adaptive_layout(bool force_resize) {
  apply_adaptive_layout_for_area(_current_available_geometry(), force_resize);
}

void MainWindow::apply_adaptive_layout_for_area(const QRect& available, bool force_resize) {
  // The events that the pass's own requests send at once carry what was asked, not what the window
  // manager granted: they schedule the forced pass again but run no pass of their own.
  if (_adaptive_requesting) return;
  // A size, a place or a size limit asked of a minimised window brings it back on X (the window
  // system's side of Qt resets a window's state with each geometry it sets), a start minimised
  // included: the window is left alone until it is restored, and fitted then.
  if (isMinimized()) {
    _adaptive_after_restore = true;
    return;
  }
  const QScopedValueRollback requesting(_adaptive_requesting, true);
  _fit_size_guard.observe(size());
  _fit_position_guard.observe(frameGeometry().topLeft());

  // Until the window manager has framed the window its decorations are unknown; the forced pass
  // after the first show runs again once they are, and sizes and places the whole frame.
  const AdaptiveGeometry g =
      adaptive_geometry(available, frameGeometry().height(), frame_decorations(frameGeometry(), geometry()));
  const std::array<int, 3> key{available.width(), available.height(), g.tier};
  const bool screen_changed = !_last_adaptive_key || (*_last_adaptive_key)[0] != key[0] ||
                              (*_last_adaptive_key)[1] != key[1];
  const bool tier_changed = !_last_adaptive_key || (*_last_adaptive_key)[2] != key[2];
  if (!_last_adaptive_key || *_last_adaptive_key != key) {
    _set_compact_layout(g.tier);
    _last_adaptive_key = key;
    _fit_size_guard.forget();
    _fit_position_guard.forget();
  }
  setMinimumSize(g.minimum);
  setMaximumSize(g.maximum);
  const bool overflow = width() > g.maximum.width() || height() > g.maximum.height();
  if (!(overflow || force_resize || tier_changed || screen_changed)) return;
  if (size() != g.target && _fit_size_guard.allows(g.target)) {
    _fit_size_guard.requested(g.target);
    resize(g.target);
  }
  const QRect frame = frameGeometry();
  const QPoint position = clamped_frame_position(frame, available);
  if (position != frame.topLeft() && _fit_position_guard.allows(position)) {
    _fit_position_guard.requested(position);
    move(position);
  }
}

void MainWindow::_schedule_adaptive_layout(bool force_resize) {
  _apply_adaptive_layout(force_resize);
  if (_adaptive_timer) _adaptive_timer->start();
}

void MainWindow::_on_window_screen_changed() {
  _last_adaptive_key.reset();
  _schedule_adaptive_layout(true);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  _guarded("moveEvent", [this] {
    _schedule_adaptive_layout(false);
    if (_debug_console->on()) _layout_debug_panel();
  });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _guarded("resizeEvent", [this] {
    _schedule_adaptive_layout(false);
    _update_brand_logo();
    if (_debug_console->on()) _layout_debug_panel();
  });
}

void MainWindow::_set_compact_layout(int tier) {
  _adaptive_tier = std::clamp(tier, 0, 2);
  const auto pick = [this](auto full, auto compact, auto tight) {
    return _adaptive_tier == 0 ? full : _adaptive_tier == 1 ? compact : tight;
  };
  const bool compact = _adaptive_tier >= 1;
  left_panel->setFixedWidth(pick(360, 344, 324));
  if (compact) left_layout->setContentsMargins(14, 10, 14, 10);
  else left_layout->setContentsMargins(20, 16, 20, 16);
  left_layout->setSpacing(pick(6, 5, 4));
  if (compact) right_layout->setContentsMargins(12, 6, 12, 6);
  else right_layout->setContentsMargins(16, 8, 16, 8);
  right_layout->setSpacing(pick(8, 7, 5));
  btn_scan_pc->setFixedHeight(pick(28, 27, 24));
  btn_scan_wireless_discovered->setFixedHeight(pick(28, 27, 24));
  btn_settings->setFixedSize(compact ? QSize(39, 39) : QSize(44, 44));
  const QSize mode_size = pick(QSize(128, 118), QSize(120, 108), QSize(112, 100));
  const int icon = pick(72, 66, 60);
  for (QToolButton* button : {rb_screen, rb_music, rb_palette, rb_scene}) {
    button->setMinimumSize(mode_size);
    button->setMaximumHeight(mode_size.height());
    button->setIconSize(QSize(icon, icon));
  }
  for (auto& [key, entry] : _device_cards)
    if (entry.card) entry.card->setMinimumHeight(pick(84, 78, 72));
  // The scene captions keep the page's own width in every tier: at the style sheet's font any
  // narrower one cuts the longer captions ("Geschwindigkeit") short; the combo boxes give up the room.
  for (QLabel* label : _scene_label_widgets) label->setFixedWidth(_scene_label_width);
  for (QComboBox* combo : _scene_combo_widgets) combo->setFixedWidth(pick(_scene_combo_width, 262, 236));
  palette_widget->setMaximumHeight(pick(138, 126, 108));
  palette_preview_card->setFixedHeight(pick(132, 124, 112));
  scene_preview_card->setFixedHeight(pick(138, 130, 116));
  music_preview_card->setFixedHeight(pick(132, 130, 116));
  music_preview_strip->setMinimumHeight(pick(34, 34, 30));
  music_preview_strip->setMaximumHeight(pick(42, 42, 38));
  brand_logo_label->setFixedHeight(pick(92, 86, 78));
  power_btn->setFixedSize(compact ? QSize(48, 48) : QSize(56, 56));
  power_btn->setIconSize(compact ? QSize(21, 21) : QSize(24, 24));
  status_bar->setFixedHeight(compact ? 33 : 36);
  const int page_height = pick(QWIDGETSIZE_MAX, 590, 520);
  mode_scroll->setMaximumHeight(page_height);
  mode_stack->setMaximumHeight(page_height);
  _sync_mode_preview_anchor();
}

}  // namespace brilvane
