// The power button's painted symbol: a green disc while the output runs (the button checked), a
// grey one otherwise. One icon holds both pictures and the button shows the one of its state, so
// a press sets no new icon: Qt's pixmap cache keeps the scaled picture of every icon a button has
// shown, keyed by that icon, and a new icon at each press would add another copy every time.
#include <QPainter>
#include <QPixmap>

#include "ui/window/main_window.h"

namespace brilvane {
namespace {

QPixmap power_disc(bool active) {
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
  return pixmap;
}

}  // namespace

QIcon MainWindow::_power_icon() {
  QIcon icon;
  icon.addPixmap(power_disc(false), QIcon::Normal, QIcon::Off);
  icon.addPixmap(power_disc(true), QIcon::Normal, QIcon::On);
  return icon;
}

}  // namespace brilvane
