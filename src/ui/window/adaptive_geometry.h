#pragma once
// The window's geometry per screen-size tier, as pure functions of the screen's available area:
// tier 2 up to 980 pixels of available height, tier 1 up to 1100, tier 0 above (a tier-0 screen
// whose window frame is 1040 or more high takes tier 1); the minimum, maximum and target size of
// the window, and where its frame must move to lie inside the area. Any thread.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace brilvane {

struct AdaptiveGeometry {
  int tier = 0;  // 0 full, 1 compact, 2 tight
  QSize minimum;
  QSize maximum;
  QSize target;
};

// `decorations` are what the window manager draws around the window (title bar and borders, as
// far as they are known): the largest size leaves room for them, and for at least 8 pixels, so
// that the whole frame fits the area.
AdaptiveGeometry adaptive_geometry(const QRect& available, int frame_height, const QMargins& decorations = {});

// The decorations around a window: its frame minus its client area (none while the window manager
// has not yet framed it).
QMargins frame_decorations(const QRect& frame, const QRect& client);

// The top-left corner that puts `frame` inside `available` with the least shift; a frame larger
// than the area is aligned to its left or top edge.
QPoint clamped_frame_position(const QRect& frame, const QRect& available);

}  // namespace brilvane
