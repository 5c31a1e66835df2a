#pragma once
// A one-line label that shows its whole text at the largest font pixel size, between a base size
// and a minimum size, at which the text fits the label's width; when even the minimum is too wide
// it shows the text elided at the right at the minimum size. The whole text is always the tooltip.
//
// QLabel::setText is not virtual: owners keep a FitTextLabel* and set texts through it, because a
// text set through a QLabel* would bypass the fit. The fitted size lives only in the painted font;
// the label's own font() never changes. GUI thread only.
#include <QFont>
#include <QLabel>
#include <QString>
#include <functional>
#include <optional>

namespace brilvane {

struct TextFit {
  int pixel_size = 0;
  bool elided = false;  // shown at the minimum size, elided to the available width
};

// The largest size from `base_pixel_size` down to `min_pixel_size` (inclusive, steps of 1) whose
// text width `width_at(size)` is at most `available`; when none fits, or the base lies below the
// minimum so no size is tried, the minimum size with elision.
TextFit fit_text_pixel_size(int base_pixel_size, int min_pixel_size, int available,
                            const std::function<int(int pixel_size)>& width_at);

// The base size a label takes from its font when none was given: the font's pixel size when it
// has one, else its point size taken as a pixel count; at least 1.
int base_pixel_size_of(const QFont& font);

class FitTextLabel : public QLabel {
 public:
  // Both sizes are font pixel sizes. The minimum is raised to at least 7; a base of 0 (or less)
  // is taken from the label's font at the first fit and kept from then on. No fit runs here: the
  // label shows nothing until its first setText.
  explicit FitTextLabel(QWidget* parent = nullptr, int min_pixel_size = 10, int base_pixel_size = 0);

  // Takes the place of QLabel::setText: keeps the full text, makes it the tooltip and refits.
  void setText(const QString& text);
  QString fullText() const { return _full_text; }

  // What the last fit chose: the text painted and its font (none before the first fit that had
  // room to measure).
  const QString& display_text() const { return _display_text; }
  const std::optional<QFont>& display_font() const { return _display_font; }
  int base_pixel_size() const { return _base_pixel_size; }
  int min_pixel_size() const { return _min_pixel_size; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Paints the display text alone, on one line and vertically centred, in the label's alignment
  // and foreground colour; nothing of QLabel's own painting (frame, margin, pixmap).
  void paintEvent(QPaintEvent* event) override;

 private:
  void _apply_fit();
  void _show(const QString& text);

  QString _full_text;
  QString _display_text;
  std::optional<QFont> _display_font;
  int _base_pixel_size = 0;  // 0 until known
  int _min_pixel_size = 7;
};

}  // namespace brilvane
