/*
 * Fits one line of text to the label's width by trying font sizes downward and measuring each. A
 * new text and a resize both lead to _apply_fit, which stores the chosen text and font; painting
 * reads those and measures nothing. The base size is settled once, and each later fit starts from
 * it again, so a label that grows wider gets its larger text back.
 */
#include "ui/widgets/fit_text_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "ui/widgets/event_guard.h"

namespace brilvane {

// Labels shorter than this (the width less this margin) have no room to measure against.
constexpr int FIT_WIDTH_MARGIN = 2;
constexpr int FIT_MIN_PIXEL_FLOOR = 7;

TextFit fit_text_pixel_size(int base_pixel_size, int min_pixel_size, int available,
                            const std::function<int(int pixel_size)>& width_at) {
  // With base 12, minimum 10 and text widths of 130, 120 and 110, an available width of 115 gives
  // {10, false}, while 105 fits no size and gives {10, true}.
  for (int size = base_pixel_size; size >= min_pixel_size; --size) {
    if (width_at(size) <= available) return {size, false};
  }
  return {min_pixel_size, true};
}

int base_pixel_size_of(const QFont& font) {
  // pixelSize() is -1 for a font set in points, hence the test for a positive value.
  return std::max(1, font.pixelSize() > 0 ? font.pixelSize() : font.pointSize());
}

FitTextLabel::FitTextLabel(QWidget* parent, int min_pixel_size, int base_pixel_size)
    : QLabel(parent),
      _base_pixel_size(std::max(0, base_pixel_size)),
      _min_pixel_size(std::max(FIT_MIN_PIXEL_FLOOR, min_pixel_size)) {
  setWordWrap(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FitTextLabel::setText(const QString& text) {
  // A null text becomes an empty one because a null _display_text means that nothing has been
  // shown yet; kept null, it would be fitted again on each call.
  const QString next = text.isNull() ? QString("") : text;
  // Captions are set again with every frame of a preview's animation: a text already fitted and
  // shown costs neither a measurement nor a repaint.
  if (next == _full_text && !_display_text.isNull()) return;
  _full_text = next;
  setToolTip(_full_text);
  _apply_fit();
}

void FitTextLabel::_show(const QString& text) {
  _display_text = text;
  // The qualified call keeps clear of this class's own setText, which would start another fit.
  QLabel::setText(_display_text);
  update();
}

void FitTextLabel::_apply_fit() {
  const int available = std::max(0, width() - FIT_WIDTH_MARGIN);
  if (available <= 0) {  // nothing to measure against yet: the previous font stays
    _show(_full_text);
    return;
  }
  QFont candidate = font();
  if (_base_pixel_size <= 0) _base_pixel_size = base_pixel_size_of(candidate);
  const TextFit fit = fit_text_pixel_size(_base_pixel_size, _min_pixel_size, available, [&](int size) {
    candidate.setPixelSize(size);
    return QFontMetrics(candidate).horizontalAdvance(_full_text);
  });
  candidate.setPixelSize(fit.pixel_size);
  _display_font = candidate;
  _show(fit.elided ? QFontMetrics(candidate).elidedText(_full_text, Qt::ElideRight, available) : _full_text);
}

void FitTextLabel::resizeEvent(QResizeEvent* event) {
  run_guarded("fit label resize", [&] { _apply_fit(); });
  QLabel::resizeEvent(event);
}

void FitTextLabel::paintEvent(QPaintEvent*) {
  run_guarded("fit label paint", [&] {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(_display_font.value_or(font()));
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), static_cast<int>(alignment()) | Qt::AlignVCenter | Qt::TextSingleLine, _display_text);
  });
}

}  // namespace brilvane
