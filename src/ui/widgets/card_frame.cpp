/*
 * Runs the click callback under a guard and then, outside that guard, the base class's own
 * handling of the press.
 */
#include "ui/widgets/card_frame.h"

#include <utility>

#include "ui/widgets/event_guard.h"

namespace brilvane {

CardFrame::CardFrame(QString card_key, ClickCallback on_click, QWidget* parent)
    : QFrame(parent), _card_key(std::move(card_key)), _on_click(std::move(on_click)) {
  setCursor(Qt::PointingHandCursor);
}

void CardFrame::mousePressEvent(QMouseEvent* event) {
  run_guarded("device card press", [&] {
    // Calling an empty std::function would throw, so a card without a callback reports nothing.
    if (_on_click) _on_click(_card_key);
  });
  QFrame::mousePressEvent(event);
}

}  // namespace brilvane
