#pragma once
// A checkable push button that shows colours as painted blocks instead of a caption: one colour
// card (a single colour) or a colour combination (its colours as horizontal bands stacked from
// top to bottom). It holds no selection logic: it keeps its colours, toggles like any checkable
// button and paints the colours, the enabled state and the checked state. Hover, press and focus
// change nothing in the picture. GUI thread only.
#include <QPushButton>
#include <QRect>
#include <vector>

#include "ui/widgets/color_triple.h"

namespace brilvane {

inline constexpr ColorTriple SWATCH_FALLBACK_COLOR{255, 0, 0};

// Segment `index` of `count` over the swatch's inner rectangle: equal shares of its height
// (bands, `horizontal`) or of its width (blocks), truncated; only the last segment gets one extra
// pixel, and where truncation leaves a gap the background shows through.
QRect swatch_segment(const QRect& inner, int count, int index, bool horizontal);

class PaletteSwatchButton : public QPushButton {
 public:
  // An empty list becomes the one colour (255, 0, 0). Checkable, flat, pointing-hand cursor,
  // minimum height 34 (owners size it afterwards).
  explicit PaletteSwatchButton(std::vector<ColorTriple> colors, bool horizontal = false, QWidget* parent = nullptr);

  // A copy of the colours, in order; never empty.
  std::vector<ColorTriple> colors() const { return _colors; }
  bool horizontal() const { return _horizontal; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<ColorTriple> _colors;
  bool _horizontal = false;
};

}  // namespace brilvane
