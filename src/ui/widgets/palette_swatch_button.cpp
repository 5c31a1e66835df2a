/*
 * Paints a button as a dark plate, then one rounded segment per colour, then the outline. The
 * constructor makes sure there is at least one colour, and swatch_segment works out each segment
 * from the inner rectangle at paint time, so the blocks follow a resize.
 */
#include "ui/widgets/palette_swatch_button.h"

#include <QPainter>
#include <algorithm>
#include <utility>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"

namespace brilvane {

QRect swatch_segment(const QRect& inner, int count, int index, bool horizontal) {
  // A count of zero or less is taken as one, which keeps the division defined.
  const int n = std::max(1, count);
  const double extra = index == n - 1 ? 1.0 : 0.0;
  if (horizontal) {
    const double share = static_cast<double>(inner.height()) / n;
    // Three bands in an inner rectangle with top 1 and height 32 have a share of 10.67: they start
    // at 1, 11 and 22 with heights 10, 10 and 11, leaving row 21 to the background.
    return QRect(inner.left(), truncate_to_int(inner.top() + index * share), inner.width(),
                 truncate_to_int(share + extra));
  }
  const double share = static_cast<double>(inner.width()) / n;
  return QRect(truncate_to_int(inner.left() + index * share), inner.top(), truncate_to_int(share + extra),
               inner.height());
}

PaletteSwatchButton::PaletteSwatchButton(std::vector<ColorTriple> colors, bool horizontal, QWidget* parent)
    : QPushButton(parent), _colors(std::move(colors)), _horizontal(horizontal) {
  if (_colors.empty()) _colors.push_back(SWATCH_FALLBACK_COLOR);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFlat(true);
  setMinimumHeight(34);
}

void PaletteSwatchButton::paintEvent(QPaintEvent*) {
  run_guarded("swatch paint", [&] {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The inset of one pixel leaves room for the outer half of the 2-pixel checked outline.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(12, 16, 28, enabled ? 110 : 70));
    painter.drawRoundedRect(inner, 8, 8);

    // Each segment is a shape of its own, neither merged nor clipped to the outline.
    const int count = static_cast<int>(_colors.size());
    for (int i = 0; i < count; ++i) {
      const auto& [r, g, b] = _colors[static_cast<size_t>(i)];
      painter.setBrush(QColor(r, g, b, enabled ? 235 : 130));
      painter.drawRoundedRect(swatch_segment(inner, count, i, _horizontal), 4, 4);
    }

    // The outline comes last, or the segments would cover its inner half.
    painter.setPen(isChecked() ? QPen(QColor(120, 208, 255, 250), 2.0) : QPen(QColor(230, 244, 255, 120), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, 8, 8);
  });
}

}  // namespace brilvane
