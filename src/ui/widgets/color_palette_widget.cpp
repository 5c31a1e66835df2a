/*
 * Converts between pointer positions, hue and saturation, and RGB bytes, and paints the colour
 * field from the results. The free functions hold the arithmetic; ColorPaletteWidget keeps the
 * current hue, saturation and value and calls them from its event handlers. A left press or drag
 * updates that state, requests a repaint and emits the colour. Painting first renews the cached
 * pixmap if the size has changed, then draws it with the marker on top.
 */
#include "ui/widgets/color_palette_widget.h"

#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"

namespace brilvane {
namespace {

constexpr int COLOR_FIELD_MARGIN = 8;
// Larger than the marker's outer radius of 10, so on a field with room for both insets the clip in
// paintEvent does not cut the rings.
constexpr int COLOR_MARKER_INSET = 16;

// 255 x c clamped to 0..255 and cut toward zero.
uint8_t hsv_component_byte(double c) {
  const double scaled = c * 255.0;
  // Written as a negated test because comparisons with NaN are false; converting NaN to an integer
  // would be undefined.
  if (!(scaled > 0.0)) return 0;  // NaN too
  return static_cast<uint8_t>(std::min(scaled, 255.0));
}

// Steps of 1/(count-1) from 0, narrowed to single precision, the last exactly 1.
std::vector<float> color_field_ramp(int count) {
  std::vector<float> ramp(static_cast<size_t>(count));
  // Needs a count of at least 2, which _rebuild_palette ensures. A count of 5 gives 0, 0.25, 0.5,
  // 0.75 and 1.
  const double step = 1.0 / (count - 1);
  for (int k = 0; k < count; ++k) ramp[static_cast<size_t>(k)] = static_cast<float>(k * step);
  // Rounding in k * step could leave the last entry slightly off 1, so it is set outright.
  ramp.back() = 1.0f;
  return ramp;
}

}  // namespace

std::vector<uint8_t> _hsv_to_rgb(std::span<const float> h, std::span<const float> s, std::span<const float> v) {
  if (h.size() != s.size() || h.size() != v.size())
    throw std::invalid_argument("hue, saturation and value differ in length");
  std::vector<uint8_t> rgb(h.size() * 3);
  for (size_t n = 0; n < h.size(); ++n) {
    // The circle has six sectors: i is the sector and f the way through it. Hue 0.25 at full
    // saturation and value gives x = 1.5, i = 1, f = 0.5 and q = 0.5, so the bytes are 127, 255,
    // 0.
    const float x = 6.0f * h[n];
    const int i = truncate_to_int(std::floor(x));
    const double f = static_cast<double>(x) - i;
    const double vv = v[n];
    // Worked out in single precision, while q and t use double. As the bytes are truncated,
    // changing either precision could shift a result by one.
    const double p = static_cast<double>(v[n] * (1.0f - s[n]));
    const double q = vv * (1.0 - f * s[n]);
    const double t = vv * (1.0 - (1.0 - f) * s[n]);
    double r = 0, g = 0, b = 0;
    // Hue 1 gives i = 6, sector 0, the same red as hue 0; hue -0.25 gives i = -2, sector 4.
    switch (((i % 6) + 6) % 6) {  // floor modulo: hues outside 0..1 wrap round the circle
      case 0: r = vv, g = t, b = p; break;
      case 1: r = q, g = vv, b = p; break;
      case 2: r = p, g = vv, b = t; break;
      case 3: r = p, g = q, b = vv; break;
      case 4: r = t, g = p, b = vv; break;
      default: r = vv, g = p, b = q; break;
    }
    rgb[n * 3] = hsv_component_byte(r);
    rgb[n * 3 + 1] = hsv_component_byte(g);
    rgb[n * 3 + 2] = hsv_component_byte(b);
  }
  return rgb;
}

ColorTriple hsv_color(double h, double s, double v) {
  const float hf = static_cast<float>(h), sf = static_cast<float>(s), vf = static_cast<float>(v);
  const std::vector<uint8_t> rgb = _hsv_to_rgb({&hf, 1}, {&sf, 1}, {&vf, 1});
  return {rgb[0], rgb[1], rgb[2]};
}

QRect color_field_rect(QSize size) {
  // A widget of 200 x 150 has a field of 184 x 134 at (8, 8). A side of 16 pixels or less leaves
  // nothing, which paintEvent tests for.
  return QRect(QPoint(0, 0), size).adjusted(COLOR_FIELD_MARGIN, COLOR_FIELD_MARGIN, -COLOR_FIELD_MARGIN,
                                            -COLOR_FIELD_MARGIN);
}

std::vector<uint8_t> color_field_pixels(int w, int h) {
  const std::vector<float> hues = color_field_ramp(w);
  const std::vector<float> saturations = color_field_ramp(h);
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<float> hue(count), saturation(count), value(count, 1.0f);
  // Each row repeats the whole hue ramp and holds one saturation throughout.
  for (size_t j = 0; j < static_cast<size_t>(h); ++j) {
    std::copy(hues.begin(), hues.end(), hue.begin() + static_cast<std::ptrdiff_t>(j * static_cast<size_t>(w)));
    std::fill_n(saturation.begin() + static_cast<std::ptrdiff_t>(j * static_cast<size_t>(w)), w, saturations[j]);
  }
  return _hsv_to_rgb(hue, saturation, value);
}

HueSaturation color_field_pick(const QRect& field, QPoint pos) {
  // On an empty field the far edge wins, as min is applied last.
  const int x = std::min(std::max(field.left(), pos.x()), field.right());
  // QRect's right() and bottom() are the last pixels inside, so a field has width - 1 steps
  // across. With left 8 and width 101, x = 58 gives 50 / 100 = 0.5. The max(1, ...) below avoids
  // dividing by zero on a field one pixel wide.
  const int y = std::min(std::max(field.top(), pos.y()), field.bottom());
  return {static_cast<double>(x - field.left()) / std::max(1, field.width() - 1),
          static_cast<double>(y - field.top()) / std::max(1, field.height() - 1)};
}

QPoint color_field_marker(const QRect& field, double hue, double saturation) {
  // The reverse of color_field_pick, cut to whole pixels. The inset then moves only the drawn
  // marker: at hue 0 it stands 16 pixels in from the left, while the stored hue stays 0.
  const int cx = field.left() + truncate_to_int(hue * (field.width() - 1));
  const int cy = field.top() + truncate_to_int(saturation * (field.height() - 1));
  return {std::max(field.left() + COLOR_MARKER_INSET, std::min(field.right() - COLOR_MARKER_INSET, cx)),
          std::max(field.top() + COLOR_MARKER_INSET, std::min(field.bottom() - COLOR_MARKER_INSET, cy))};
}

ColorPaletteWidget::ColorPaletteWidget(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(150);
  setMinimumWidth(0);
}

ColorTriple ColorPaletteWidget::current_color() const { return hsv_color(_h, _s, _v); }

void ColorPaletteWidget::set_color(const ColorTriple& rgb) {
  const QColor color(rgb[0], rgb[1], rgb[2]);
  _h = color.hueF() >= 0 ? color.hueF() : 0.0;  // greys have no hue
  _s = color.saturationF();
  _v = color.valueF();
  update();
}

QRect ColorPaletteWidget::_palette_rect() const { return color_field_rect(size()); }

void ColorPaletteWidget::_rebuild_palette() {
  const QRect field = _palette_rect();
  // Raised to 2 because color_field_ramp needs two entries, even when the field is empty.
  const QSize image_size(std::max(2, field.width()), std::max(2, field.height()));
  if (image_size == _cached_size) return;
  const std::vector<uint8_t> pixels = color_field_pixels(image_size.width(), image_size.height());
  // The QImage only refers to the vector's memory, so copy() detaches it before the vector goes
  // away. The row length is given because rows are packed without padding, while QImage otherwise
  // expects 32-bit alignment.
  const QImage view(pixels.data(), image_size.width(), image_size.height(), 3 * image_size.width(),
                    QImage::Format_RGB888);
  _palette = QPixmap::fromImage(view.copy());
  // Recorded last, so if building the image throws, the next paint tries again.
  _cached_size = image_size;
}

void ColorPaletteWidget::_pick_at(QPoint pos) {
  const HueSaturation picked = color_field_pick(_palette_rect(), pos);
  _h = picked.hue;
  _s = picked.saturation;
  // The field shows every colour at full value, so a pick is that colour, whatever value an
  // earlier set_color left (after a dark colour every pick would otherwise come out dark).
  _v = 1.0;
  update();
  // Emitted after all three components are set, so a slot that calls current_color sees the new
  // pick.
  emit colorChanged(current_color());
}

void ColorPaletteWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  run_guarded("colour field resize", [&] { _rebuild_palette(); });
}

void ColorPaletteWidget::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  run_guarded("colour field paint", [&] {
    _rebuild_palette();
    const QRect field = _palette_rect();
    if (field.width() <= 0 || field.height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(field);
    // Drawn into the field's rectangle, which scales the image down where a side was raised to 2.
    painter.drawPixmap(field, _palette);
    const QPoint centre = color_field_marker(field, _h, _s);
    // A white ring inside a black one keeps the marker visible on both pale and strong colours.
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(centre, 9, 9);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(centre, 10, 10);
  });
}

void ColorPaletteWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  run_guarded("colour field press", [&] { _pick_at(event->position().toPoint()); });
}

void ColorPaletteWidget::mouseMoveEvent(QMouseEvent* event) {
  // Moves report the held buttons in buttons(); button() is empty for them. Positions beyond the
  // field are clamped, so a drag past the edge keeps picking edge colours.
  if (!(event->buttons() & Qt::LeftButton)) return;
  run_guarded("colour field drag", [&] { _pick_at(event->position().toPoint()); });
}

}  // namespace brilvane
