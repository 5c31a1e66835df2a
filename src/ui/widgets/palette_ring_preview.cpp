/*
 * Paints an LED frame as a ring of lights. Each paint computes the layout afresh from the widget's
 * size, then picks one frame row per light by its index and fills that light's rectangle. The
 * order in which ring_layout stores the lights therefore decides which LED appears where, and it
 * must stay clockwise.
 */
#include "ui/widgets/palette_ring_preview.h"

#include <QPainter>
#include <algorithm>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"

namespace brilvane {
namespace {

constexpr int RING_PANEL_INSET = 6;
constexpr int RING_ANCHOR_MARGIN = 14;
constexpr int RING_LIGHT_LENGTH = 18;
constexpr int RING_LIGHT_THICKNESS = 12;
// The light's length plus a gap of 3 pixels.
constexpr int RING_LIGHT_PITCH = RING_LIGHT_LENGTH + 3;
constexpr int RING_COLUMN_START = 16;
// One less than the thickness: a light 12 thick that starts 11 before the far edge has its last
// pixel exactly on it.
constexpr int RING_FAR_EDGE_OFFSET = 11;
constexpr int RING_TOP_LIGHTS = 6;
constexpr int RING_SIDE_LIGHTS = 4;
constexpr int RING_SCREEN_INSET = 16;
constexpr int RING_SCREEN_MINIMUM = 20;

}  // namespace

RingLayout ring_layout(QSize size) {
  RingLayout layout;
  layout.panel = QRect(QPoint(0, 0), size).adjusted(RING_PANEL_INSET, RING_PANEL_INSET, -RING_PANEL_INSET,
                                                      -RING_PANEL_INSET);
  // A widget of 200 x 138 has a panel from 6 to 193 across and 6 to 131 down, so x0 and y0 are 20,
  // x1 is 179 and y1 is 117.
  const int x0 = layout.panel.left() + RING_ANCHOR_MARGIN;
  const int y0 = layout.panel.top() + RING_ANCHOR_MARGIN;
  const int x1 = layout.panel.right() - RING_ANCHOR_MARGIN;
  const int y1 = layout.panel.bottom() - RING_ANCHOR_MARGIN;
  const int column_top = y0 + RING_COLUMN_START;
  size_t light = 0;
  for (int i = 0; i < RING_TOP_LIGHTS; ++i)  // top, left to right
    layout.lights[light++] = QRect(x0 + RING_LIGHT_PITCH * i, y0, RING_LIGHT_LENGTH, RING_LIGHT_THICKNESS);
  for (int i = 0; i < RING_SIDE_LIGHTS; ++i)  // right, top to bottom
    layout.lights[light++] = QRect(x1 - RING_FAR_EDGE_OFFSET, column_top + RING_LIGHT_PITCH * i,
                                   RING_LIGHT_THICKNESS, RING_LIGHT_LENGTH);
  // The index runs backwards so that light 10 is the rightmost of the row and carries on from
  // light 9, the lowest of the right column.
  for (int i = 0; i < RING_TOP_LIGHTS; ++i)  // bottom, right to left
    layout.lights[light++] = QRect(x0 + RING_LIGHT_PITCH * (RING_TOP_LIGHTS - 1 - i), y1 - RING_FAR_EDGE_OFFSET,
                                   RING_LIGHT_LENGTH, RING_LIGHT_THICKNESS);
  for (int i = 0; i < RING_SIDE_LIGHTS; ++i)  // left, bottom to top
    layout.lights[light++] = QRect(x0, column_top + RING_LIGHT_PITCH * (RING_SIDE_LIGHTS - 1 - i),
                                   RING_LIGHT_THICKNESS, RING_LIGHT_LENGTH);
  layout.corner_marks = {QRect(x0 - 2, y0 - 2, 10, 10), QRect(x1 - 8, y0 - 2, 10, 10), QRect(x0 - 2, y1 - 8, 10, 10),
                         QRect(x1 - 8, y1 - 8, 10, 10)};
  // On a very small widget the differences turn negative; the minimum keeps the screen at least 20
  // x 20.
  layout.screen = QRect(x0 + RING_SCREEN_INSET, y0 + RING_SCREEN_INSET,
                        std::max(RING_SCREEN_MINIMUM, x1 - x0 - 2 * RING_SCREEN_INSET),
                        std::max(RING_SCREEN_MINIMUM, y1 - y0 - 2 * RING_SCREEN_INSET));
  return layout;
}

std::optional<size_t> ring_sample_row(int idx, int total, size_t rows) {
  // Must come before rows - 1, which would wrap round to a huge value for an unsigned zero.
  if (rows == 0) return std::nullopt;
  const double last = static_cast<double>(rows - 1);
  // For 20 lights and 60 rows, light 1 gives 1 / 19 x 59 = 3.1, so row 3, and light 19 gives row
  // 59. The max avoids a division by zero when total is 1.
  const double pos = (static_cast<double>(idx) / std::max(1, total - 1)) * last;
  return static_cast<size_t>(std::clamp(static_cast<double>(round_half_even(pos)), 0.0, last));
}

PaletteRingPreview::PaletteRingPreview(QWidget* parent)
    : LedFramePreview(LedFrame(RING_PREVIEW_INITIAL_LEDS, RING_PREVIEW_INITIAL_COLOR), RING_PREVIEW_MIN_HEIGHT,
                      parent) {}

Rgb PaletteRingPreview::_sample_color(int idx, int total) const {
  const std::optional<size_t> row = ring_sample_row(idx, total, frame().size());
  return row ? frame()[*row] : RING_PREVIEW_FALLBACK_COLOR;
}

void PaletteRingPreview::paintEvent(QPaintEvent*) {
  run_guarded("ring preview paint", [&] {
    const RingLayout layout = ring_layout(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(170, 205, 255, 72), 1.0));
    painter.setBrush(QColor(12, 20, 42, 220));
    painter.drawRoundedRect(layout.panel, 12, 12);

    painter.setPen(Qt::NoPen);
    for (int idx = 0; idx < RING_LIGHT_COUNT; ++idx) {
      const Rgb color = _sample_color(idx, RING_LIGHT_COUNT);
      painter.setBrush(QColor(color.r, color.g, color.b, 235));
      painter.drawRoundedRect(layout.lights[static_cast<size_t>(idx)], 3, 3);
    }
    // Painted after the lights, so the marks lie over the ones at the corners.
    painter.setBrush(QColor(220, 226, 234, 185));
    for (const QRect& mark : layout.corner_marks) painter.drawRoundedRect(mark, 5, 5);

    painter.setPen(QPen(QColor(220, 230, 245, 44), 1.0));
    painter.setBrush(QColor(232, 238, 248, 22));
    painter.drawRoundedRect(layout.screen, 8, 8);
  });
}

}  // namespace brilvane
