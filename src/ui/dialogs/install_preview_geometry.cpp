/*
 * Computes where the install preview's monitor picture, count controls, glow, edge lines and help
 * text go. Everything hangs on the monitor rectangle: _monitor_rect derives it from the widget and
 * control sizes, place_preview_controls arranges the spin boxes and buttons around it, and the
 * other layout functions take it as tv. The functions keep no state, so equal input gives equal
 * geometry. QRect's right() and bottom() name the last pixel inside, which the offsets here build
 * on.
 */
#include "ui/dialogs/install_preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/widgets/pixel_math.h"

namespace brilvane {
namespace {

constexpr int V_GROUP_GAP = 16;          // between the vertical spin box and its caption
constexpr int RIGHT_CONTROLS_GAP = 36;   // between the monitor and the vertical group
constexpr int RIGHT_MARGIN = 22;
constexpr int WIDE_WIDGET = 1000;
constexpr int WIDE_HELP_BAND = 300;
constexpr int NARROW_HELP_BAND = 230;
constexpr int MIN_AVAILABLE_WIDTH = 320;
constexpr int MIN_MONITOR_LEFT = 24;
constexpr int H_GROUP_ABOVE_MONITOR = 52;
constexpr int MIN_H_GROUP_TOP = 12;
constexpr int BLUE_BAR_REACH = 24;       // how far the right-hand glow bar reaches past the screen
constexpr int HELP_LEFT = 34;
constexpr int NOTE_BORDER = 12;

// Shared by glow_bars and edge_lines, so the bar and the line of one edge keep the same colour.
const std::array<int, 3> TOP_RGB{0, 255, 0};
const std::array<int, 3> LEFT_RGB{255, 0, 0};
const std::array<int, 3> RIGHT_RGB{0, 80, 255};
const std::array<int, 3> BOTTOM_RGB{255, 220, 0};

int vertical_group_width(const PreviewControlSizes& controls) {
  return controls.v_spin.width() + V_GROUP_GAP + controls.v_label.width();
}

}  // namespace

// Fits the largest 16:9 screen between the help band and the vertical controls. For a 1000 x 480
// widget with a vertical group of 126, the right limit is 816 and the width 516; its height of 290
// exceeds 278, so the screen becomes 494 x 278 at (300, 110).
QRect _monitor_rect(QSize widget, const PreviewControlSizes& controls) {
  const int w = widget.width(), h = widget.height();
  const int max_right = w - vertical_group_width(controls) - RIGHT_CONTROLS_GAP - RIGHT_MARGIN;
  const int reserved_left = w >= WIDE_WIDGET ? WIDE_HELP_BAND : NARROW_HELP_BAND;
  const int available_w = std::max(MIN_AVAILABLE_WIDTH, max_right - reserved_left);
  const int max_w = std::min(truncate_to_int(w * 0.62), available_w);
  const int max_h = truncate_to_int(h * 0.58);
  int rect_w = max_w;
  int rect_h = floor_div(rect_w * 9, 16);
  if (rect_h > max_h) {
    rect_h = max_h;
    rect_w = floor_div(max_h * 16, 9);
  }
  const int centered_left = floor_div(w - rect_w, 2) - 16;
  int left = std::min(std::max(reserved_left, centered_left), max_right - rect_w);
  // Applied last, so on a narrow widget this left margin wins over the limit that keeps room for
  // the controls on the right.
  left = std::max(MIN_MONITOR_LEFT, left);
  return QRect(left, truncate_to_int(h * 0.23), rect_w, rect_h);
}

PreviewControlPlacement place_preview_controls(QSize widget, const PreviewControlSizes& controls) {
  const QRect tv = _monitor_rect(widget, controls);
  PreviewControlPlacement at;
  const int hy = std::max(MIN_H_GROUP_TOP, tv.top() - H_GROUP_ABOVE_MONITOR);
  const int hx = tv.center().x() - floor_div(controls.h_spin.width(), 2);
  at.h_spin = QPoint(hx, hy);
  at.h_minus = QPoint(hx - controls.h_minus.width() - 14, hy);
  at.h_label = QPoint(at.h_spin.x() + controls.h_spin.width() + 12, at.h_spin.y() + 2);
  at.h_plus = QPoint(at.h_label.x() + controls.h_label.width() + 14, hy);

  const int blue_strip_right = tv.right() + BLUE_BAR_REACH;
  // Stands 12 pixels beyond the glow bar, but moves left when the group and its margin would pass
  // the widget's edge. In the example of _monitor_rect this is min(852, 829) = 829.
  const int vx = std::min(widget.width() - vertical_group_width(controls) - RIGHT_MARGIN, blue_strip_right + 12);
  const int vy = tv.center().y() - floor_div(controls.v_spin.height(), 2);
  at.v_spin = QPoint(vx, vy);
  at.v_plus = QPoint(vx, vy - controls.v_plus.height() - 12);
  at.v_minus = QPoint(vx, vy + controls.v_spin.height() + 12);
  at.v_label = QPoint(at.v_spin.x() + controls.v_spin.width() + V_GROUP_GAP, at.v_spin.y() + 2);
  return at;
}

// One smooth pulse per unit of phase: 0 at phase 0, 1 at 0.5 and 0 again at 1, so the animation
// wraps without a jump.
double glow_factor(double phase) { return 0.5 - 0.5 * std::cos(phase * std::numbers::pi * 2.0); }

// Glow dims the channels as well as the alpha: blue 255 with alpha 105 at glow 0.5 gives 127 and
// 52. At glow 0 the colour is black with alpha min_alpha.
QColor glow_colour(const std::array<int, 3>& rgb, int alpha, double glow, int min_alpha) {
  const auto dim = [glow](int channel) { return std::clamp(truncate_to_int(channel * glow), 0, 255); };
  return QColor(dim(rgb[0]), dim(rgb[1]), dim(rgb[2]),
                std::max(min_alpha, std::min(255, truncate_to_int(alpha * glow))));
}

std::vector<GlowBar> glow_bars(const QRect& tv, int edge_count) {
  const GlowBar left{LEFT_RGB, 98, QRect(tv.left() - 24, tv.top() + 18, 32, tv.height() - 36), 16};
  const GlowBar right{RIGHT_RGB, 105, QRect(tv.right() - 8, tv.top() + 18, 32, tv.height() - 36), 16};
  if (edge_count >= 4) {
    return {GlowBar{TOP_RGB, 95, QRect(tv.left() + 22, tv.top() - 20, tv.width() - 44, 30), 15},
            GlowBar{BOTTOM_RGB, 98, QRect(tv.left() + 22, tv.bottom() - 8, tv.width() - 44, 30), 15}, left, right};
  }
  return {GlowBar{TOP_RGB, 95, QRect(tv.left() + 28, tv.top() - 20, tv.width() - 56, 30), 15}, left, right};
}

// The end points run counter-clockwise: top to the left, left side down, bottom to the right,
// right side up. The list order differs, with the bottom line last.
std::vector<EdgeLine> edge_lines(const QRect& tv, int edge_count) {
  std::vector<EdgeLine> lines = {
      {TOP_RGB, QLine(tv.right() - 25, tv.top() - 2, tv.left() + 25, tv.top() - 2)},
      {LEFT_RGB, QLine(tv.left() - 2, tv.top() + 16, tv.left() - 2, tv.bottom() - 16)},
      {RIGHT_RGB, QLine(tv.right() + 2, tv.bottom() - 16, tv.right() + 2, tv.top() + 16)},
  };
  if (edge_count >= 4)
    lines.push_back({BOTTOM_RGB, QLine(tv.left() + 25, tv.bottom() + 2, tv.right() - 25, tv.bottom() + 2)});
  return lines;
}

std::array<QPointF, 4> preview_sheen(const QRect& tv) {
  return {QPointF(tv.left() + tv.width() * 0.62, tv.top() + 6), QPointF(tv.right() - 8, tv.top() + 6),
          QPointF(tv.right() - 8, tv.bottom() - 8), QPointF(tv.left() + tv.width() * 0.52, tv.bottom() - 8)};
}

QRect front_note_rect(const QRect& tv, int note_width) {
  const QRect box(tv.left() + truncate_to_int(tv.width() * 0.22), tv.top() + truncate_to_int(tv.height() * 0.43),
                  truncate_to_int(tv.width() * 0.56), 30);
  // The usual box is the middle 56% of the screen. On a 494-pixel screen that is 276, so a note of
  // 300 gets the screen's width less 12 on each side, 470.
  if (note_width <= box.width()) return box;
  return QRect(tv.left() + NOTE_BORDER, box.top(), std::max(0, tv.width() - 2 * NOTE_BORDER), box.height());
}

HelpColumn help_column(const QRect& tv, int height) {
  // Keeps 54 pixels clear of the monitor where it can. A monitor at 300 gives a column 212 wide in
  // 9 point; one at 200 hits the floor of 152, giving 118 in 8 point.
  const int help_right = std::max(152, tv.left() - 54);
  HelpColumn column;
  column.rect = QRect(HELP_LEFT, tv.top() + 6, std::max(92, help_right - HELP_LEFT), std::max(0, height - tv.top() - 28));
  column.point_size = column.rect.width() < 160 ? 8 : 9;
  return column;
}

std::array<QLine, 2> preview_stand(const QRect& tv) {
  const int cx = tv.center().x();
  return {QLine(cx, tv.bottom() + 4, cx, tv.bottom() + 24), QLine(cx - 34, tv.bottom() + 25, cx + 34, tv.bottom() + 25)};
}

}  // namespace brilvane
