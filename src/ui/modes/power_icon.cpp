// The power button's painted symbol: a green disc while the output runs, a grey one otherwise.
#include <QPainter>
#include <QPixmap>

#include "ui/window/main_window.h"

namespace brilvane {

QIcon MainWindow::_power_icon(bool active) {
  const QColor outer = active ? QColor(58, 210, 84, 240) : QColor(132, 140, 152, 230);
  const QColor inner = active ? QColor(44, 196, 72, 246) : QColor(108, 116, 128, 238);
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor(232, 252, 236, 120), 0.8));
  painter.setBrush(outer);
  painter.drawEllipse(QRectF(2, 2, 20, 20));
  painter.setPen(Qt::NoPen);
  painter.setBrush(inner);
  painter.drawEllipse(QRectF(3, 3, 18, 18));
  painter.setPen(QPen(QColor(250, 255, 252, 246), 2.3));
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(6, 6, 12, 12), 2048, 4544);
  painter.setPen(QPen(QColor(250, 255, 252, 250), 2.5));
  painter.drawLine(QPointF(12, 4), QPointF(12, 11));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace brilvane
