#pragma once
// The animated icon of one install position: the monitor seen from the front with the strip's route
// round it, a short red-green-blue light running along the route from the controller's end to the
// strip's end, the controller box at the start, an arrowhead at the end and the position number.
// Everything but the running light stands still, so PositionIconFrames draws it once and each
// animation frame only copies it and draws the light. GUI thread.
#include <QIcon>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

namespace brilvane {

// The frames of one position's icon: what does not move (the ground and grey strip below the light,
// the monitor and marks above it) drawn once.
class PositionIconFrames {
 public:
  PositionIconFrames(int edge, int position, const QString& front_text);
  // Paints the picture at animation `phase` at the painter's origin, opaquely.
  void paint(QPainter& p, double phase) const;
  // The picture at animation `phase`, as position_icon_pixmap draws it.
  QPixmap frame(double phase) const;
  const QString& front_text() const { return front_text_; }

 private:
  QString front_text_;
  std::vector<QPointF> points_;
  QPixmap below_;
  QPixmap above_;  // transparent but for the monitor and the marks
};

// The 160 x 114 picture of `position` on a strip of `edge` edges at animation `phase` (cycles; only
// the fractional part counts), with `front_text` written on the screen (trimmed; none when blank).
QPixmap position_icon_pixmap(int edge, int position, const QString& front_text = QStringLiteral("Front"),
                             double phase = 0.0);

// The same picture as an icon.
QIcon _make_position_icon(int edge, int position, const QString& front_text = QStringLiteral("Front"),
                          double phase = 0.0);

// The icon of a position button: the picture at phase 0, made once for each position and handed
// out again, so the buttons of every install dialog opened show the same icon. Qt's pixmap cache
// keeps the picture of every icon a button has painted, keyed by that icon: a new icon at each
// opening would add a copy of its 70 KB every time. Only the latest caption's icons are kept.
// GUI thread.
QIcon position_button_icon(int edge, int position, const QString& front_text);

}  // namespace brilvane
