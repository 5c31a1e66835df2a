/*
 * Ignores wheel events, so Qt offers them to the parent widget.
 */
#include "ui/widgets/no_wheel_scroll_area.h"

#include <QWheelEvent>

namespace brilvane {

void NoWheelScrollArea::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace brilvane
