/*
 * Tests whether the active modal dialog's frame contains the bounding rectangle of the widget's
 * visible region.
 */
#include "ui/window/hidden_under_dialog.h"

#include <QApplication>
#include <QRect>
#include <QRegion>
#include <QWidget>

namespace brilvane {

bool hidden_under_modal_dialog(const QWidget& widget) {
  const QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog || !dialog->isVisible() || dialog->isMinimized() || dialog == widget.window()) return false;
  // Only the part its parents leave in sight counts.
  const QRect in_sight = widget.visibleRegion().boundingRect();
  // The visible region is in widget coordinates, the dialog's frame in screen coordinates, hence
  // mapToGlobal.
  return in_sight.isEmpty() ||
         dialog->frameGeometry().contains(QRect(widget.mapToGlobal(in_sight.topLeft()), in_sight.size()));
}

}  // namespace brilvane
