/*
 * Watches a dialog through an event filter and positions it in up to two passes for each show. The
 * Show event places it with estimated decorations; the first move or resize that finds it visible
 * and framed then checks the real frame, places it again only if that frame leaves the available
 * area, and ends the watching until the next show. Both passes go through place, which leaves the
 * arithmetic to placed_dialog_client. Moving or resizing a visible dialog sends events back into
 * this same filter, so own_frame_seen_ has to be set before the second pass.
 */
#include "ui/dialogs/dialog_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "ui/window/adaptive_geometry.h"

namespace brilvane {
namespace {

// Used where no framed parent shows what the window manager draws: a title bar and thin borders.
constexpr QMargins TYPICAL_DECORATIONS(4, 30, 4, 4);

bool framed(const QWidget& window) { return window.frameGeometry() != window.geometry(); }

class DialogPlacement final : public QObject {
 public:
  explicit DialogPlacement(QWidget& dialog) : QObject(&dialog), dialog_(dialog) { dialog.installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &dialog_) return false;
    switch (event->type()) {
      case QEvent::Show:
        // Cleared at every show, so a dialog that is hidden and shown again is placed afresh.
        own_frame_seen_ = false;
        place(estimated_decorations());
        break;
      case QEvent::Resize:
      case QEvent::Move:
        // Once the frame has been checked, later moves such as the user's dragging are left alone.
        if (!dialog_.isVisible() || own_frame_seen_) break;
        if (!framed(dialog_)) {
          // Sized again while it is being shown (rows grown to their height): centre it again.
          if (event->type() == QEvent::Resize) place(estimated_decorations());
          break;
        }
        own_frame_seen_ = true;
        if (!available().contains(dialog_.frameGeometry()))
          place(frame_decorations(dialog_.frameGeometry(), dialog_.geometry()));
        break;
      default:
        break;
    }
    return false;
  }

 private:
  const QWidget* parent_window() const {
    const QWidget* parent = dialog_.parentWidget();
    return parent != nullptr ? parent->window() : nullptr;
  }

  QMargins estimated_decorations() const {
    if (framed(dialog_)) return frame_decorations(dialog_.frameGeometry(), dialog_.geometry());
    const QWidget* parent = parent_window();
    if (parent != nullptr && parent->isVisible() && framed(*parent))
      return frame_decorations(parent->frameGeometry(), parent->geometry());
    return TYPICAL_DECORATIONS;
  }

  QRect available() const {
    const QWidget* parent = parent_window();
    const QScreen* screen = parent != nullptr && parent->isVisible() ? parent->screen() : dialog_.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
  }

  void place(const QMargins& decorations) {
    const QRect area = available();
    if (area.isEmpty()) return;
    const QWidget* parent = parent_window();
    // With no visible parent the dialog is centred in the screen's available area instead.
    const QRect around = parent != nullptr && parent->isVisible() ? parent->frameGeometry() : area;
    const QRect client = placed_dialog_client(dialog_.size(), dialog_.minimumSize(), decorations, around, area);
    if (client.size() != dialog_.size()) dialog_.resize(client.size());
    // Qt moves the frame by the decorations it knows of (none before the window manager framed
    // the dialog): ask for the client position that many pixels up and to the left.
    const QPoint known = dialog_.geometry().topLeft() - dialog_.frameGeometry().topLeft();
    // With known decorations of 4 left and 30 above, a client wanted at (104, 130) is asked for as
    // (100, 100).
    dialog_.move(client.topLeft() - known);
  }

  QWidget& dialog_;
  bool own_frame_seen_ = false;
};

}  // namespace

// The minimum is applied last, so it wins over the area and the frame may then be larger than the
// screen. For example, a client of 860 x 860 with minimum 600 x 400, margins 4, 30, 4, 4 and an
// area of 1366 x 728 becomes 860 x 694, and its frame of 868 x 728 just fills the height.
QRect placed_dialog_client(const QSize& client, const QSize& minimum, const QMargins& decorations,
                           const QRect& parent_frame, const QRect& available) {
  const int extra_w = decorations.left() + decorations.right();
  const int extra_h = decorations.top() + decorations.bottom();
  const QSize size(std::max(minimum.width(), std::min(client.width(), available.width() - extra_w)),
                   std::max(minimum.height(), std::min(client.height(), available.height() - extra_h)));
  QRect frame(QPoint(), QSize(size.width() + extra_w, size.height() + extra_h));
  frame.moveCenter(parent_frame.center());
  frame.moveTopLeft(clamped_frame_position(frame, available));
  return frame.marginsRemoved(decorations);
}

void place_over_parent_when_shown(QWidget& dialog) { new DialogPlacement(dialog); }

}  // namespace brilvane
