/*
 * Waits for a dialog's first Show event, adds the height its scrolled rows lack to the dialog, and
 * then removes itself.
 */
#include "ui/dialogs/grow_on_show.h"

#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace brilvane {
namespace {

// Room left for the window manager's title bar and frame.
constexpr int TITLE_BAR_ALLOWANCE = 40;

class GrowOnShow final : public QObject {
 public:
  GrowOnShow(QWidget& dialog, QScrollArea& rows) : QObject(&dialog), dialog_(dialog), rows_(rows) {
    dialog.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &dialog_ && event->type() == QEvent::Show) {
      // Removed first, so the resize below and later shows no longer reach it; deletion is
      // deferred because this handler is still running.
      dialog_.removeEventFilter(this);
      grow();
      deleteLater();
    }
    return false;
  }

 private:
  void grow() {
    const QWidget* content = rows_.widget();
    if (!content) return;
    // Rows preferring 900 in a viewport of 600 hide 300, so a dialog 700 high wants 1000; a screen
    // with 900 available limits that to 860.
    const int hidden = content->sizeHint().height() - rows_.viewport()->height();
    if (hidden <= 0) return;
    int wanted = dialog_.height() + hidden;
    if (const QScreen* screen = dialog_.screen())
      wanted = std::min(wanted, screen->availableGeometry().height() - TITLE_BAR_ALLOWANCE);
    if (wanted > dialog_.height()) dialog_.resize(dialog_.width(), wanted);
  }

  QWidget& dialog_;
  QScrollArea& rows_;
};

}  // namespace

void grow_to_rows_when_shown(QWidget& dialog, QScrollArea& rows) { new GrowOnShow(dialog, rows); }

}  // namespace brilvane
