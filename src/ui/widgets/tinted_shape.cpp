#include "ui/widgets/tinted_shape.h"

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brilvane {
namespace {

// The four 8-bit channels of `pixel` each times `factor` / 255, rounded; two channels at a time.
inline uint32_t times_fraction(uint32_t pixel, uint32_t factor) {
  uint32_t even = (pixel & 0xff00ffu) * factor;
  even = ((even + ((even >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
  uint32_t odd = ((pixel >> 8) & 0xff00ffu) * factor;
  odd = (odd + ((odd >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
  return odd | even;
}

// One pixel: `opaque` through the coverage in `cover`'s alpha, at `alpha`, over `*pixel`.
inline void tint_pixel(QRgb* pixel, QRgb cover, uint32_t opaque, uint32_t alpha) {
  const uint32_t a = (qAlpha(cover) * alpha + 127) / 255;
  if (a != 0) *pixel = times_fraction(opaque, a) + times_fraction(*pixel, 255 - a);
}

#if defined(__SSE2__)
// Each 16-bit lane times its factor / 255, rounded as times_fraction does.
inline __m128i lanes_times_fraction(__m128i lanes, __m128i factors) {
  const __m128i product = _mm_mullo_epi16(lanes, factors);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), _mm_set1_epi16(0x80)), 8);
}

// Four pixels at once, to the very bit what tint_pixel gives each: at no coverage the blend
// leaves the pixel as it was.
inline void tint_four_pixels(QRgb* pixels, const QRgb* cover, __m128i opaque_lanes, __m128i alpha) {
  const __m128i zero = _mm_setzero_si128();
  // a = (coverage * alpha + 127) / 255, exact for every value this can take.
  __m128i a = _mm_mullo_epi16(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cover)), 24), alpha);
  a = _mm_add_epi32(a, _mm_set1_epi32(127));
  a = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(a, _mm_set1_epi32(1)), _mm_srli_epi32(a, 8)), 8);
  // Each pixel's factor in all four of its channels' lanes.
  const __m128i a_pairs = _mm_or_si128(a, _mm_slli_epi32(a, 16));
  const __m128i a_low = _mm_unpacklo_epi32(a_pairs, a_pairs), a_high = _mm_unpackhi_epi32(a_pairs, a_pairs);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i low = _mm_add_epi16(lanes_times_fraction(opaque_lanes, a_low),
                                    lanes_times_fraction(_mm_unpacklo_epi8(under, zero), _mm_sub_epi16(full, a_low)));
  const __m128i high = _mm_add_epi16(lanes_times_fraction(opaque_lanes, a_high),
                                     lanes_times_fraction(_mm_unpackhi_epi8(under, zero), _mm_sub_epi16(full, a_high)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(low, high));
}
#endif

}  // namespace

CoverageShape coverage_of(const QRect& bounds, qreal ratio, const std::function<void(QPainter&)>& draw) {
  const QRect device((QPointF(bounds.topLeft()) * ratio).toPoint(), (QSizeF(bounds.size()) * ratio).toSize());
  CoverageShape shape{QImage(device.size(), QImage::Format_ARGB32_Premultiplied), device.topLeft()};
  shape.coverage.fill(Qt::transparent);
  QPainter painter(&shape.coverage);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(-device.topLeft());
  painter.scale(ratio, ratio);
  draw(painter);
  return shape;
}

void tint_into(QImage& canvas, const QImage& shape, QPoint at, QRgb colour, uint32_t alpha, const QRect& clip) {
  const uint32_t opaque = colour | 0xff000000u;
  const QRect area = QRect(at, shape.size()) & canvas.rect() & clip;
#if defined(__SSE2__)
  const __m128i opaque_lanes = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(opaque)), _mm_setzero_si128());
  const __m128i alpha_lanes = _mm_set1_epi32(static_cast<int>(alpha));
#endif
  for (int y = area.top(); y <= area.bottom(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(canvas.scanLine(y)) + area.left();
    const QRgb* cover = reinterpret_cast<const QRgb*>(shape.constScanLine(y - at.y())) + (area.left() - at.x());
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= area.width(); x += 4) tint_four_pixels(row + x, cover + x, opaque_lanes, alpha_lanes);
#endif
    for (; x < area.width(); ++x) tint_pixel(row + x, cover[x], opaque, alpha);
  }
}

}  // namespace brilvane
