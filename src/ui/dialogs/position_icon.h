#pragma once
// The animated icon of one install position: the monitor seen from the front with the strip's route
// round it, a short red-green-blue light running along the route from the controller's end to the
// strip's end, the controller box at the start, an arrowhead at the end and the position number.
// Drawn from scratch on every call (the install dialog redraws all ten icons on every animation
// tick); nothing is cached. GUI thread.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace brilvane {

// The 160 x 114 picture of `position` on a strip of `edge` edges at animation `phase` (cycles; only
// the fractional part counts), with `front_text` written on the screen (trimmed; none when blank).
QPixmap position_icon_pixmap(int edge, int position, const QString& front_text = QStringLiteral("Front"),
                             double phase = 0.0);

// The same picture as an icon.
QIcon _make_position_icon(int edge, int position, const QString& front_text = QStringLiteral("Front"),
                          double phase = 0.0);

}  // namespace brilvane
