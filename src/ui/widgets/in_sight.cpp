#include "ui/widgets/in_sight.h"

#include <QApplication>
#include <QRegion>
#include <QWidget>

namespace brilvane {

// Subtracts the modal dialog's frame from the widget's visible region, after moving the frame from
// screen to widget coordinates.
QRect in_sight_beside_modal_dialog(const QWidget& widget) {
  // Only the part its parents leave in sight counts.
  const QRegion in_sight = widget.visibleRegion();
  const QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog || !dialog->isVisible() || dialog->isMinimized() || dialog == widget.window() || in_sight.isEmpty())
    return in_sight.boundingRect();
  const QRect frame = dialog->frameGeometry();
  // A dialog across the middle leaves two pieces, and their bounding rectangle then spans the
  // covered middle too.
  return (in_sight - QRect(widget.mapFromGlobal(frame.topLeft()), frame.size())).boundingRect();
}

bool hidden_under_modal_dialog(const QWidget& widget) { return in_sight_beside_modal_dialog(widget).isEmpty(); }

}  // namespace brilvane
