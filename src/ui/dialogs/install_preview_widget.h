#pragma once
// The install dialog's large front view of the monitor: the strip's edges glow in the colours of
// the installation test pattern (top green, left red, right blue, bottom yellow on four edges) and
// pulse with the animation phase the dialog feeds in; the help lines stand in a column to the left
// and the two LED-count editors (LEDs per horizontal and per vertical edge, each a spin box with an
// "LED" caption and "-" and "+" buttons) sit above and to the right of the monitor.
//
// The widget keeps no timers and makes no decisions: the dialog sets the edge count, the texts and
// the phase, listens to the spin boxes' valueChanged and reads the counts back. Everything but the
// eight child controls is painted opaquely. What lies over the glow (the monitor's body, the
// texts, the stand) is drawn once into a pixmap, drawn again only after a change of size, edge
// count or text; so are the glow's shapes, which each phase only tints. A new phase repaints only
// the ring of the glow round the monitor's opaque body. GUI thread only.
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "ui/widgets/tinted_shape.h"

class QLabel;
class QPainter;
class QSpinBox;
class QToolButton;

namespace brilvane {

struct PreviewControlSizes;

inline constexpr int INSTALL_PREVIEW_MIN_WIDTH = 620;
inline constexpr int INSTALL_PREVIEW_HEIGHT = 455;
// The phase must move at least this far before the preview repaints.
inline constexpr double PREVIEW_PHASE_STEP = 0.015;

class InstallPreviewWidget : public QWidget {
 public:
  // Four edges, position 0, the note "Viewed from the front", no help lines, phase 0, both counts
  // at 1 with every count control enabled. Minimum 620 x 455; expands across, fixed in height.
  explicit InstallPreviewWidget(QWidget* parent = nullptr);

  // The count controls, children of the widget. valueChanged of a spin box fires on every change:
  // a step button, set_counts, or typing once the entry is finished (no keyboard tracking).
  QSpinBox* h_spin = nullptr;
  QSpinBox* v_spin = nullptr;
  QLabel* h_led_label = nullptr;
  QLabel* v_led_label = nullptr;
  QToolButton* h_minus_btn = nullptr;
  QToolButton* h_plus_btn = nullptr;
  QToolButton* v_minus_btn = nullptr;
  QToolButton* v_plus_btn = nullptr;

  // Each count clamped to 1..255; a spin box whose value changes emits valueChanged.
  void set_counts(int64_t horizontal, int64_t vertical);
  std::pair<int, int> counts() const;
  // Enables or disables both spin boxes and the four step buttons (the captions stay enabled).
  void set_count_controls_enabled(bool enabled);
  // Takes what was typed into a spin box but not yet entered, as Return would.
  void commit_typed_counts();
  // Stores the edge count (4 when 4 or more, else 3) and the position (unchecked; not drawn).
  void set_values(int64_t edge_count, int64_t install_position);
  // Trimmed; empty draws no note.
  void set_front_view_note(const QString& text);
  // Trimmed; "Install position" when that leaves nothing.
  void set_install_position_label(const QString& text);
  // The lines trimmed, the empty ones dropped, in order.
  void set_help_lines(const QStringList& lines);
  // Repaints only when the phase moved at least PREVIEW_PHASE_STEP from the stored one.
  void set_phase(double phase);

  int edge_count() const { return edge_count_; }
  int64_t install_position() const { return install_position_; }
  const QString& front_view_note() const { return front_view_note_; }
  const QString& install_position_label() const { return install_position_label_; }
  const QStringList& install_help_lines() const { return install_help_lines_; }
  double phase() const { return phase_; }

  // The painted screen for the current size and control sizes.
  QRect _monitor_rect() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QSpinBox* _make_count_spin();
  QToolButton* _make_count_button(const QString& text);
  PreviewControlSizes control_sizes() const;
  // Draws the glow's shapes at full strength for the current size, pixel ratio and edge count,
  // and works out `glow_changes_` from the front layer, which must be drawn already.
  void prepare_glow(const QRect& tv);
  // The glow bars and edge lines at the current phase, into `glow_canvas_`, where `region`
  // (logical pixels) asks.
  void compose_glow(const QRegion& region);
  void paint_body(QPainter& p, const QRect& tv) const;
  void paint_texts_and_stand(QPainter& p, const QRect& tv) const;
  // The rectangle the glow bars and edge lines paint in. It leaves out the count controls beside
  // the bars, so a phase does not repaint them.
  QRect glow_bounds(const QRect& tv) const;
  // Marks the layer over the glow for drawing again and repaints the whole widget.
  void redraw_all();

  int edge_count_ = 4;
  int64_t install_position_ = 0;
  QString front_view_note_;
  QString install_position_label_;
  QStringList install_help_lines_;
  double phase_ = 0.0;
  QPixmap front_layer_;  // the body, texts and stand over transparency; null: to be drawn again
  struct GlowShape {
    std::array<int, 3> rgb;
    int alpha = 0;
    CoverageShape shape;  // placed within the glow area
  };
  std::vector<GlowShape> glow_shapes_;  // bars, then edge lines, in painting order
  QRect glow_rect_;                     // the glow area, logical pixels
  // What a new phase repaints: the glow area less the inside of the monitor's body, which the
  // layer over the glow covers opaquely; logical pixels, drawn with the front layer.
  QRegion glow_changes_;
  QImage glow_canvas_;                  // the glow area over the backdrop, device pixels
};

}  // namespace brilvane
