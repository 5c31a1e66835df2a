#pragma once
// Where the install preview puts things: the monitor rectangle for the widget's size, the eight
// LED-count controls round it, the strip's glow bars and edge lines, the texts' boxes and the stand.
// Integer widget pixels with Qt's inclusive rectangle edges; products with a fractional factor are
// cut toward zero. Pure functions: any thread.
#include <QColor>
#include <QLine>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <array>
#include <vector>

namespace brilvane {

// The sizes of the count controls as they stand when the widget is laid out.
struct PreviewControlSizes {
  QSize h_spin, v_spin;
  QSize h_minus, h_plus, v_minus, v_plus;
  QSize h_label, v_label;
};

// The top-left corners the count controls move to.
struct PreviewControlPlacement {
  QPoint h_spin, h_minus, h_label, h_plus;
  QPoint v_spin, v_plus, v_minus, v_label;
};

// The painted screen: a 16:9 box at 23 % of the height, at most 58 % high, 16 px left of centre,
// kept right of the help column's band and left of the vertical count group.
QRect _monitor_rect(QSize widget, const PreviewControlSizes& controls);

// The horizontal group centred 52 px above the monitor (minus, spin box, caption, plus); the
// vertical group 12 px right of the right-hand glow bar, centred on the monitor's height (plus above
// the spin box, minus below, caption to its right).
PreviewControlPlacement place_preview_controls(QSize widget, const PreviewControlSizes& controls);

// --- the strip's glow ---

// The pulse of the glowing edges for `phase`: 0 at whole cycles, 1 at half cycles.
double glow_factor(double phase);
// `rgb` and `alpha` dimmed by `glow`, each product cut toward zero, the alpha kept at least
// `min_alpha`.
QColor glow_colour(const std::array<int, 3>& rgb, int alpha, double glow, int min_alpha = 0);

struct GlowBar {
  std::array<int, 3> rgb;
  int alpha = 0;
  QRect rect;
  int radius = 0;
};
struct EdgeLine {
  std::array<int, 3> rgb;
  QLine line;
};

// The glow bars in drawing order: top and bottom (four edges) or the narrower top (three), then left
// and right.
std::vector<GlowBar> glow_bars(const QRect& tv, int edge_count);
// The edge lines, 2 px outside the screen and short of its corners: top, left, right, and the bottom
// for four edges.
std::vector<EdgeLine> edge_lines(const QRect& tv, int edge_count);

// --- sheen, texts and stand ---

std::array<QPointF, 4> preview_sheen(const QRect& tv);
// The box the front-view note is centred in: the middle 56 % of the screen, 30 px high at 43 % of
// its height. A note wider than that (a long translation) gets the screen's whole width but for a
// 12 px border, about the same centre, rather than losing its ends.
QRect front_note_rect(const QRect& tv, int note_width = 0);
// The help column left of the monitor and its font's point size (9, or 8 when it is narrower than
// 160 px); `height` is the widget's.
struct HelpColumn {
  QRect rect;
  int point_size = 9;
};
HelpColumn help_column(const QRect& tv, int height);
// The neck and the foot of the stand under the monitor.
std::array<QLine, 2> preview_stand(const QRect& tv);

}  // namespace brilvane
