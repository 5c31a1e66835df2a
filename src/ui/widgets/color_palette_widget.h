#pragma once
// The colour field of the palette page: hue runs from left to right and saturation from top to
// bottom (white along the top edge, full colours along the bottom), all at full value. A left press
// or drag picks the colour under the pointer and emits colorChanged; set_color places a colour in
// the field without emitting. The field image is computed once per size and cached; a two-ring
// marker shows the current hue and saturation. GUI thread only.
#include <QObject>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <span>
#include <vector>

#include "app/music/music_hue.h"
#include "ui/widgets/color_triple.h"

namespace brilvane {

// Element-wise HSV to 8-bit RGB (hue as a fraction of the circle, wrapping outside 0..1), three
// bytes R, G, B per element in input order. Components are truncated toward zero, never rounded:
// 0.5 gives 127 and only 1.0 gives 255. Throws std::invalid_argument when the three inputs differ
// in length.
std::vector<uint8_t> _hsv_to_rgb(std::span<const float> h, std::span<const float> s, std::span<const float> v);

// One colour through the same conversion, each input first narrowed to single precision.
ColorTriple hsv_color(double h, double s, double v);

// The field of a widget of `size`: its rectangle inset 8 pixels on every side.
QRect color_field_rect(QSize size);

// The field image for a field of w x h pixels (each at least 2): column k has hue k/(w-1), row j
// saturation j/(h-1) (the last column and row exactly 1), value 1; three bytes per pixel, rows top
// first with no padding.
std::vector<uint8_t> color_field_pixels(int w, int h);

// The hue and saturation under `pos`, clamped onto the field: the left column is hue 0, the right
// column hue 1, the top row saturation 0 and the bottom row saturation 1.
HueSaturation color_field_pick(const QRect& field, QPoint pos);

// The marker's centre for a hue and saturation, kept at least 16 pixels inside every edge of the
// field (the lower bound wins on a field too small for both).
QPoint color_field_marker(const QRect& field, double hue, double saturation);

class ColorPaletteWidget : public QWidget {
  Q_OBJECT

 public:
  // Hue 0, saturation 1, value 1 (red); minimum height 150, minimum width 0; no mouse tracking,
  // so moves arrive only while a button is held.
  explicit ColorPaletteWidget(QWidget* parent = nullptr);

  // The colour of the current hue, saturation and value.
  ColorTriple current_color() const;
  // Takes hue, saturation and value from the colour (hue 0 for greys) and repaints; emits nothing.
  void set_color(const ColorTriple& rgb);

  double hue() const { return _h; }
  double saturation() const { return _s; }
  double value() const { return _v; }

 signals:
  // A pick: the colour under the pointer, also when it equals the previous one.
  void colorChanged(brilvane::ColorTriple rgb);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QRect _palette_rect() const;
  void _rebuild_palette();
  void _pick_at(QPoint pos);

  double _h = 0.0;
  double _s = 1.0;
  double _v = 1.0;
  QPixmap _palette;
  QSize _cached_size{0, 0};  // never a real image size, so the first resize or paint builds it
};

}  // namespace brilvane
