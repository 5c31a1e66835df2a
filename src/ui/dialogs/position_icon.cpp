/*
 * Draws the small picture of the strip's route round a monitor, with a coloured light running
 * along it. PositionIconFrames paints what does not move once, into two pixmaps: the background
 * with the grey strip, and the monitor with the route's marks. For each phase only the light is
 * drawn, between the two, so the monitor and marks cover it where they overlap. Drawing uses
 * design canvas coordinates, which begin_canvas scales to the pixmap. The free functions at the
 * end make single stills and keep the button icons.
 */
#include "ui/dialogs/position_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "ui/dialogs/controller_glyph.h"
#include "ui/dialogs/install_fonts.h"
#include "ui/dialogs/position_icon_geometry.h"

namespace brilvane {
namespace {

const QColor ICON_BACKGROUND(12, 18, 30);
const QColor BASE_STRIP(134, 142, 154);
// Labels of up to this many code points are drawn a point larger.
constexpr qsizetype SHORT_LABEL_CODE_POINTS = 8;
// In design canvas units, not icon pixels: the badge spans 17 to 54 across and 113 to 139 down.
const QRect BADGE_RECT(17, 113, 38, 27);
const QPointF MARKER_CENTRE(105.0, 130.0);

QPen strip_pen(const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
  return QPen(colour, width, Qt::SolidLine, cap, join);
}

// Antialiased drawing in the design canvas's coordinates.
void begin_canvas(QPainter& p, const QPixmap& target) {
  p.setRenderHint(QPainter::Antialiasing, true);
  // The scale multiplies onto the painter's present transform, so calling this twice on one
  // painter would scale twice; paint() puts the old transform back for that reason.
  p.scale(target.width() / POSITION_ICON_CANVAS_WIDTH, target.height() / POSITION_ICON_CANVAS_HEIGHT);
}

// The grey strip along the route, one line per segment so that the round caps round off the corners.
void paint_grey_strip(QPainter& p, const std::vector<QPointF>& points) {
  // Written as i + 1 < size so that an empty route draws nothing; size() - 1 would wrap round to a
  // huge unsigned number.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    p.setPen(strip_pen(BASE_STRIP, 5, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(points[i], points[i + 1]);
  }
}

// The running light over the grey strip, without antialiasing so its three pieces butt cleanly.
void paint_running_light(QPainter& p, const std::vector<QPointF>& points, double phase) {
  const ColourFlow flow = colour_flow(phase);
  // Nothing is drawn when the light has no length; the negated form also catches a NaN.
  if (!(flow.flow_end > flow.flow_start)) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  for (const FlowThird& third : flow_thirds(flow)) {
    const QPolygonF piece = _partial_path(points, third.start_ratio, third.end_ratio);
    if (piece.size() < 2) continue;
    // Flat caps end each third exactly at its ratio, where round ones would spill into the
    // neighbouring colour. At 6 units the light is wider than the 5-unit grey strip and hides it.
    p.setPen(strip_pen(third.colour, 6, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(piece);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
}

// The monitor over the strip: body, sheen, the front word and the stand; leaves the pen cleared.
void paint_monitor(QPainter& p, const QString& front_text) {
  const QRect& rect = POSITION_ICON_MONITOR;
  QLinearGradient body(QPointF(rect.topLeft()), QPointF(rect.bottomRight()));
  body.setColorAt(0.0, QColor(4, 5, 8));
  body.setColorAt(1.0, QColor(40, 44, 53));
  p.setPen(QPen(QColor(18, 24, 34), 3));
  p.setBrush(body);
  p.drawRect(rect);

  const QPolygonF shine({QPointF(rect.left() + rect.width() * 0.6, rect.top() + 4),
                         QPointF(rect.right() - 4, rect.top() + 4), QPointF(rect.right() - 4, rect.bottom() - 4),
                         QPointF(rect.left() + rect.width() * 0.5, rect.bottom() - 4)});
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 22));
  p.drawPolygon(shine);

  const QString label = front_text.trimmed();
  if (!label.isEmpty()) {
    // Counts code points, not UTF-16 units, so a character stored as a surrogate pair counts once:
    // 8 characters get 9 points, 9 get 8.
    const int point_size = label.toUcs4().size() <= SHORT_LABEL_CODE_POINTS ? 9 : 8;
    p.setFont(install_text_font(point_size, QFont::DemiBold));
    p.setPen(QColor(224, 235, 255, 236));
    p.drawText(rect.adjusted(5, 4, -5, -4), Qt::AlignCenter | Qt::TextWordWrap, label);
  }

  p.setPen(QPen(QColor(120, 130, 140), 2));
  const int cx = rect.center().x();
  const int bottom = rect.bottom();
  p.drawLine(cx, bottom + 5, cx, bottom + 19);
  p.drawLine(cx - 22, bottom + 20, cx + 22, bottom + 20);
  // paint_route_marks relies on this when the route has fewer than two points: its badge would
  // otherwise get the stand's outline.
  p.setPen(Qt::NoPen);
}

// The controller box at the route's start, the arrowhead at its end, the position badge and the
// marker ring.
void paint_route_marks(QPainter& p, const std::vector<QPointF>& points, int position) {
  // The controller is turned by the route's first segment and the arrowhead by its last, so both
  // need two points; with exactly two they share the one segment.
  if (points.size() >= 2) {
    _draw_controller(p, points.front(), points[1]);
    const std::array<QPointF, 3> arrow = end_arrow(points[points.size() - 2], points.back());
    p.setBrush(QColor(255, 48, 48, 245));
    p.setPen(QPen(QColor(210, 0, 0), 1));
    p.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));
    p.setPen(Qt::NoPen);
  }
  p.setBrush(QColor(20, 115, 255));
  p.drawRoundedRect(BADGE_RECT, 7, 7);
  p.setPen(QColor(255, 255, 255));
  // Starts from the font the painter already has, so after a front word the badge takes over that
  // font's family and changes only size and weight.
  QFont badge_font = p.font();
  badge_font.setPointSize(10);
  badge_font.setBold(true);
  p.setFont(badge_font);
  p.drawText(BADGE_RECT, Qt::AlignCenter, QString::number(position));

  p.setPen(QPen(QColor(112, 128, 152), 2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(MARKER_CENTRE, 8, 8);
}

}  // namespace

PositionIconFrames::PositionIconFrames(int edge, int position, const QString& front_text)
    : front_text_(front_text),
      points_(position_route(edge, position)),
      below_(POSITION_ICON_WIDTH, POSITION_ICON_HEIGHT),
      above_(POSITION_ICON_WIDTH, POSITION_ICON_HEIGHT) {
  below_.fill(ICON_BACKGROUND);
  {
    QPainter p(&below_);
    begin_canvas(p, below_);
    paint_grey_strip(p, points_);
  }
  // Transparent where nothing is drawn, so the strip and the running light below stay visible.
  above_.fill(Qt::transparent);
  QPainter p(&above_);
  begin_canvas(p, above_);
  paint_monitor(p, front_text);
  paint_route_marks(p, points_, position);
}

void PositionIconFrames::paint(QPainter& p, double phase) const {
  p.save();
  const QTransform origin = p.transform();
  // The lower pixmap is opaque and simply replaces what was there, which allows frame() to pass a
  // pixmap with undefined contents. Normal blending must be back before the light and the upper
  // layer are drawn.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawPixmap(0, 0, below_);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  begin_canvas(p, below_);
  paint_running_light(p, points_, phase);
  // Back to the caller's transform, as the upper pixmap is already at icon size and must not be
  // scaled again.
  p.setTransform(origin);
  p.drawPixmap(0, 0, above_);
  p.restore();
}

QPixmap PositionIconFrames::frame(double phase) const {
  QPixmap pm(below_.size());
  QPainter p(&pm);
  paint(p, phase);
  return pm;
}

// Paints both still layers for a single picture; for an animation keep one PositionIconFrames and
// ask it for each phase.
QPixmap position_icon_pixmap(int edge, int position, const QString& front_text, double phase) {
  return PositionIconFrames(edge, position, front_text).frame(phase);
}

QIcon _make_position_icon(int edge, int position, const QString& front_text, double phase) {
  return QIcon(position_icon_pixmap(edge, position, front_text, phase));
}

// Keeps icons for one caption at a time: a different front text empties the store, so alternating
// between two captions would redraw the icons each time. The statics have no lock; call it from
// the GUI thread, where pixmaps belong.
QIcon position_button_icon(int edge, int position, const QString& front_text) {
  static QString kept_caption;
  static std::map<std::pair<int, int>, QIcon> kept;  // by edge count and position
  if (front_text != kept_caption) {
    kept.clear();
    kept_caption = front_text;
  }
  // Looking up a new pair inserts a null icon, which the next line takes as the sign to draw it.
  QIcon& icon = kept[{edge, position}];
  if (icon.isNull()) icon = _make_position_icon(edge, position, front_text);
  return icon;
}

}  // namespace brilvane
