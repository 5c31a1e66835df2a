/*
 * Paints the front view in three layers: a flat backdrop, the strip's pulsing glow and, over both,
 * the monitor body with its texts and stand. paintEvent draws the front layer into a pixmap when
 * it is null or no longer fits, then lets prepare_glow turn bars and lines into colourless shapes.
 * On each paint compose_glow tints those shapes for the stored phase, only where the paint region
 * asks. Setters that change edges or texts go through redraw_all, which nulls the front layer and
 * so renews the glow shapes too; set_phase leaves both alone and asks for the glow's changing
 * ring.
 */
#include "ui/dialogs/install_preview_widget.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "ui/dialogs/install_fonts.h"
#include "ui/dialogs/install_layout.h"
#include "ui/dialogs/install_preview_geometry.h"
#include "ui/widgets/event_guard.h"
#include "ui/widgets/tinted_shape.h"

namespace brilvane {
namespace {

const QString DEFAULT_FRONT_VIEW_NOTE = QStringLiteral("Viewed from the front");
const QString DEFAULT_POSITION_LABEL = QStringLiteral("Install position");
// Shared by paintEvent, which fills with it outside the glow area, and compose_glow, which starts
// the glow canvas from it. Two different colours would show the glow area as a box.
const QColor PREVIEW_BACKDROP(8, 13, 22);
constexpr int EDGE_LINE_ALPHA = 245;
constexpr int MIN_HELP_LINE_HEIGHT = 22;
constexpr int HELP_LINE_GAP = 8;
// The monitor's body covers the glow from this far inside its rectangle (its 4 px frame is
// centred on the edge).
constexpr int BODY_INSET = 3;

const char* const COUNT_SPIN_STYLE =
    "QSpinBox { background: #1d4f9f; color: #ffffff; border: 1px solid #6aaaff; border-radius: 5px;"
    " font-size: 18px; font-weight: 800; padding: 0 6px; }"
    "QSpinBox:disabled { color: rgba(255,255,255,0.58); background: rgba(29, 79, 159, 0.45); }";
const char* const COUNT_BUTTON_STYLE =
    "QToolButton { background: #172235; color: #dce7ff; border: 1px solid #32435f; border-radius: 5px;"
    " font-size: 20px; font-weight: 800; }"
    "QToolButton:hover { background: #20304a; border-color: #5ea7ff; }"
    "QToolButton:disabled { color: #66748a; background: #111827; border-color: #263244; }";
const char* const COUNT_CAPTION_STYLE = "color:#dce7ff; font-size:20px; font-weight:500; background: transparent;";

}  // namespace

InstallPreviewWidget::InstallPreviewWidget(QWidget* parent)
    : QWidget(parent), front_view_note_(DEFAULT_FRONT_VIEW_NOTE), install_position_label_(DEFAULT_POSITION_LABEL) {
  // Qt no longer clears the background before a paint, so paintEvent has to cover the region it is
  // given, with the backdrop or the glow canvas, before the front layer goes on.
  setAttribute(Qt::WA_OpaquePaintEvent);
  h_spin = _make_count_spin();
  v_spin = _make_count_spin();
  h_led_label = new QLabel(QStringLiteral("LED"), this);
  v_led_label = new QLabel(QStringLiteral("LED"), this);
  h_minus_btn = _make_count_button(QStringLiteral("-"));
  h_plus_btn = _make_count_button(QStringLiteral("+"));
  v_plus_btn = _make_count_button(QStringLiteral("+"));
  v_minus_btn = _make_count_button(QStringLiteral("-"));
  // The spin boxes join last, so they are the widget's last children.
  h_spin->setParent(this);
  v_spin->setParent(this);

  const auto repaint_on_change = [this](int) { redraw_all(); };
  connect(h_spin, &QSpinBox::valueChanged, this, repaint_on_change);
  connect(v_spin, &QSpinBox::valueChanged, this, repaint_on_change);
  // The spin boxes bound the steps themselves: wrapping is off by default, so "-" at 1 stays at 1
  // and "+" at 255 stays at 255.
  connect(h_minus_btn, &QToolButton::clicked, h_spin, &QSpinBox::stepDown);
  connect(h_plus_btn, &QToolButton::clicked, h_spin, &QSpinBox::stepUp);
  connect(v_minus_btn, &QToolButton::clicked, v_spin, &QSpinBox::stepDown);
  connect(v_plus_btn, &QToolButton::clicked, v_spin, &QSpinBox::stepUp);
  // No layout manages the captions, so their size must be settled here, after the style sheet has
  // set the font. place_preview_controls reads it through control_sizes.
  for (QLabel* caption : {h_led_label, v_led_label}) {
    caption->setStyleSheet(QString::fromLatin1(COUNT_CAPTION_STYLE));
    caption->adjustSize();
  }
  setMinimumSize(INSTALL_PREVIEW_MIN_WIDTH, INSTALL_PREVIEW_HEIGHT);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The spin box is made without a parent; the constructor must adopt it with setParent, or nothing
// would delete or show it inside the widget.
QSpinBox* InstallPreviewWidget::_make_count_spin() {
  auto* spin = new QSpinBox();
  spin->setRange(1, 255);
  spin->setSingleStep(1);
  // Typing 120 reports one change to 120 when the entry is finished, not 1, 12 and 120 in turn.
  spin->setKeyboardTracking(false);
  spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
  spin->setAlignment(Qt::AlignCenter);
  // The geometry functions work from the controls' actual sizes, so a fixed size keeps the monitor
  // from shifting with the style or the font.
  spin->setFixedSize(64, 30);
  spin->setStyleSheet(QString::fromLatin1(COUNT_SPIN_STYLE));
  return spin;
}

QToolButton* InstallPreviewWidget::_make_count_button(const QString& text) {
  auto* button = new QToolButton(this);
  button->setText(text);
  button->setFixedSize(38, 30);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QString::fromLatin1(COUNT_BUTTON_STYLE));
  return button;
}

// Clamping comes before the value is narrowed to the spin box's int, so (0, 300) gives 1 and 255.
// The two boxes change one after the other: a listener to the horizontal change still reads the
// old vertical count.
void InstallPreviewWidget::set_counts(int64_t horizontal, int64_t vertical) {
  h_spin->setValue(clamp_led_count(horizontal));
  v_spin->setValue(clamp_led_count(vertical));
}

std::pair<int, int> InstallPreviewWidget::counts() const { return {h_spin->value(), v_spin->value()}; }

void InstallPreviewWidget::set_count_controls_enabled(bool enabled) {
  // The list's type is spelled out because spin boxes and tool buttons are different pointer
  // types, from which no common one would be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{h_spin, v_spin, h_minus_btn, h_plus_btn, v_minus_btn,
                                                           v_plus_btn})
    control->setEnabled(enabled);
}

// With keyboard tracking off, value() lags behind the text being typed. Call this before counts()
// when a half-finished entry should be included; it can emit valueChanged.
void InstallPreviewWidget::commit_typed_counts() {
  for (QSpinBox* spin : {h_spin, v_spin}) spin->interpretText();
}

void InstallPreviewWidget::set_values(int64_t edge_count, int64_t install_position) {
  // Anything below 4, zero and negatives included, becomes 3, so the geometry functions only meet
  // 3 or 4. The redraw below is needed because the glow's shapes depend on this number and are
  // rebuilt only together with the front layer.
  edge_count_ = edge_count >= 4 ? 4 : 3;
  install_position_ = install_position;
  redraw_all();
}

void InstallPreviewWidget::set_front_view_note(const QString& text) {
  front_view_note_ = text.trimmed();
  redraw_all();
}

void InstallPreviewWidget::set_install_position_label(const QString& text) {
  const QString trimmed = text.trimmed();
  install_position_label_ = trimmed.isEmpty() ? DEFAULT_POSITION_LABEL : trimmed;
  redraw_all();
}

void InstallPreviewWidget::set_help_lines(const QStringList& lines) {
  install_help_lines_.clear();
  for (const QString& line : lines) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) install_help_lines_.append(trimmed);
  }
  redraw_all();
}

// The step is measured from the last accepted phase, so small moves add up instead of being lost:
// from 0, a phase of 0.01 is ignored, and 0.02 after it is taken. A wrap from 0.99 to 0 counts as
// a large move and passes.
void InstallPreviewWidget::set_phase(double phase) {
  if (std::abs(phase - phase_) < PREVIEW_PHASE_STEP) return;
  phase_ = phase;
  // While the front layer is null, glow_changes_ is empty or belongs to an earlier size or edge
  // count, so the whole glow area is worked out afresh instead.
  update(front_layer_.isNull() ? QRegion(glow_bounds(_monitor_rect())) : glow_changes_);
}

void InstallPreviewWidget::redraw_all() {
  front_layer_ = QPixmap();
  update();
}

namespace {

// The 6 px round-capped pen reaches 3 px past the line; antialiasing one more.
QRect edge_line_bounds(const EdgeLine& edge) {
  // Normalising lets a line run in either direction. A line from (100, 50) to (300, 50) gives the
  // inclusive corners (96, 46) and (304, 54).
  return QRect(edge.line.p1(), edge.line.p2()).normalized().adjusted(-4, -4, 4, 4);
}

// The device pixels that logical `rect` touches at pixel `ratio`.
QRect device_rect(const QRect& rect, qreal ratio) {
  // Rounds outward, so that partly touched pixels are included: at ratio 1.5 a span starting at 3
  // and 5 wide runs from 4.5 to 12 and becomes the pixels 4 to 11.
  return QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio).toAlignedRect();
}

// Whether every pixel of `image` within `area` is opaque.
bool opaque_within(const QImage& image, const QRect& area) {
  // An area reaching past the image, or an empty one, counts as not opaque, which also keeps the
  // row pointers below within the image. The image must hold 32 bits per pixel, as the rows are
  // read as QRgb.
  if (!image.rect().contains(area)) return false;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + area.left();
    if (!std::all_of(row, row + area.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; })) return false;
  }
  return true;
}

}  // namespace

QRect InstallPreviewWidget::glow_bounds(const QRect& tv) const {
  // Starts null; uniting a null rectangle with another yields the other, so the first bar needs no
  // special case.
  QRect bounds;
  for (const GlowBar& bar : glow_bars(tv, edge_count_)) bounds |= bar.rect;
  for (const EdgeLine& edge : edge_lines(tv, edge_count_)) bounds |= edge_line_bounds(edge);
  return bounds;
}

// Both the placing of the controls and the monitor rectangle are computed from these live sizes,
// which keeps the painted screen and the controls round it in step.
PreviewControlSizes InstallPreviewWidget::control_sizes() const {
  return PreviewControlSizes{
      .h_spin = h_spin->size(),
      .v_spin = v_spin->size(),
      .h_minus = h_minus_btn->size(),
      .h_plus = h_plus_btn->size(),
      .v_minus = v_minus_btn->size(),
      .v_plus = v_plus_btn->size(),
      .h_label = h_led_label->size(),
      .v_label = v_led_label->size(),
  };
}

// The namespace must be named: inside the class the plain name finds this member, which takes no
// arguments.
QRect InstallPreviewWidget::_monitor_rect() const { return brilvane::_monitor_rect(size(), control_sizes()); }

void InstallPreviewWidget::resizeEvent(QResizeEvent* event) {
  run_guarded("install preview resize", [&] {
    const PreviewControlPlacement at = place_preview_controls(size(), control_sizes());
    h_spin->move(at.h_spin);
    h_minus_btn->move(at.h_minus);
    h_led_label->move(at.h_label);
    h_plus_btn->move(at.h_plus);
    v_spin->move(at.v_spin);
    v_plus_btn->move(at.v_plus);
    v_minus_btn->move(at.v_minus);
    v_led_label->move(at.v_label);
    // Nulled here and not left to paintEvent's size check, so that a set_phase arriving before the
    // next paint does not use the old size's glow_changes_.
    front_layer_ = QPixmap();
  });
  QWidget::resizeEvent(event);
}

void InstallPreviewWidget::paintEvent(QPaintEvent* event) {
  run_guarded("install preview paint", [&] {
    const QRect tv = _monitor_rect();
    const qreal ratio = devicePixelRatioF();
    if (front_layer_.isNull() || front_layer_.deviceIndependentSize() != QSizeF(size()) ||
        front_layer_.devicePixelRatio() != ratio) {
      // The pixmap is sized in device pixels and given the ratio before the painter opens, so
      // drawing stays in logical coordinates while the text comes out at the screen's full
      // resolution.
      front_layer_ = QPixmap(size() * ratio);
      front_layer_.setDevicePixelRatio(ratio);
      // A new pixmap's contents are undefined, and the glow must show wherever nothing is drawn on
      // this layer.
      front_layer_.fill(Qt::transparent);
      QPainter layer(&front_layer_);
      layer.setRenderHint(QPainter::Antialiasing, true);
      paint_body(layer, tv);
      paint_texts_and_stand(layer, tv);
      layer.end();
      // Must follow the end of the layer's painter, since it reads the finished pixels to find out
      // where the body hides the glow.
      prepare_glow(tv);
    }
    const QRegion region = event->region();
    // Only this region of the canvas is brought up to the current phase; the rest may hold an
    // older one. The clip below keeps those older pixels off the screen.
    compose_glow(region);
    QPainter p(this);
    // One rectangle at a time: under a clip of several, Qt's raster engine hands fills to its
    // thread pool.
    for (const QRect& part : region) {
      p.setClipRect(part);
      // The canvas already contains the backdrop, so a part wholly inside the glow area needs no
      // fill. A part that straddles the border gets both, the canvas on top.
      if (!glow_rect_.contains(part)) p.fillRect(part, PREVIEW_BACKDROP);
      if (glow_rect_.intersects(part)) p.drawImage(glow_rect_.topLeft(), glow_canvas_);
      p.drawPixmap(0, 0, front_layer_);
    }
  });
}

void InstallPreviewWidget::prepare_glow(const QRect& tv) {
  const qreal ratio = devicePixelRatioF();
  glow_rect_ = glow_bounds(tv);
  glow_shapes_.clear();
  const auto add = [&](const std::array<int, 3>& rgb, int alpha, const QRect& bounds,
                       const std::function<void(QPainter&)>& draw) {
    CoverageShape shape = coverage_of(bounds, ratio, draw);
    // Moves the shape from widget to canvas coordinates, in device pixels: at ratio 2 a glow area
    // starting at (100, 60) takes off (200, 120).
    shape.at -= (QPointF(glow_rect_.topLeft()) * ratio).toPoint();
    glow_shapes_.push_back({rgb, alpha, std::move(shape)});
  };
  for (const GlowBar& bar : glow_bars(tv, edge_count_)) {
    // Drawn in plain white because only the coverage is kept; colour and alpha travel beside it
    // and are applied in compose_glow, so a new phase needs no new shapes.
    add(bar.rgb, bar.alpha, bar.rect, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRoundedRect(bar.rect, bar.radius, bar.radius);
    });
  }
  for (const EdgeLine& edge : edge_lines(tv, edge_count_)) {
    add(edge.rgb, EDGE_LINE_ALPHA, edge_line_bounds(edge), [&](QPainter& p) {
      p.setPen(QPen(Qt::white, 6.0, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(edge.line);
    });
  }
  // The new canvas starts with undefined pixels. compose_glow fills the region of each paint
  // before any of it is shown.
  glow_canvas_ = QImage((QSizeF(glow_rect_.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  glow_canvas_.setDevicePixelRatio(ratio);
  glow_changes_ = glow_rect_;
  // The inside is taken out only after the front layer's pixels prove opaque there. If they are
  // not, the glow shows through the body and has to be repainted with every phase.
  const QRect inside = tv.adjusted(BODY_INSET, BODY_INSET, -BODY_INSET, -BODY_INSET);
  if (opaque_within(front_layer_.toImage(), device_rect(inside, ratio))) glow_changes_ -= inside;
}

// The glow bars and edge lines of the strip, pulsing with the phase.
void InstallPreviewWidget::compose_glow(const QRegion& region) {
  const double glow = glow_factor(phase_);
  std::vector<QColor> colours;
  colours.reserve(glow_shapes_.size());
  // One colour per shape, at the same index, computed once and then used for each rectangle of the
  // region.
  for (const GlowShape& shape : glow_shapes_) colours.push_back(glow_colour(shape.rgb, shape.alpha, glow));
  const qreal ratio = glow_canvas_.devicePixelRatio();
  const QRgb backdrop = PREVIEW_BACKDROP.rgb();
  for (const QRect& part : region) {
    // Shifts the part to the canvas's origin, scales it outward to whole pixels and cuts it to the
    // canvas; a part beside the glow area ends up empty and is skipped.
    const QRect area = device_rect(part.translated(-glow_rect_.topLeft()), ratio) & glow_canvas_.rect();
    if (area.isEmpty()) continue;
    // Tinting blends over what is there, so the area is first reset to the backdrop; otherwise the
    // glow of earlier phases would build up.
    for (int y = area.top(); y <= area.bottom(); ++y)
      std::fill_n(reinterpret_cast<QRgb*>(glow_canvas_.scanLine(y)) + area.left(), area.width(), backdrop);
    // The stored order matters: bars come first, so the edge lines lie over them.
    for (size_t i = 0; i < glow_shapes_.size(); ++i)
      tint_into(glow_canvas_, glow_shapes_[i].shape.coverage, glow_shapes_[i].shape.at, colours[i].rgb(),
                static_cast<uint32_t>(colours[i].alpha()), area);
  }
}

// The monitor's body, over the glow's inner parts.
void InstallPreviewWidget::paint_body(QPainter& p, const QRect& tv) const {
  // Every colour here is opaque, which is what lets prepare_glow leave the inside of the body out
  // of a phase's repaint. A translucent one would make each phase repaint the monitor's inside as
  // well.
  QLinearGradient body(QPointF(tv.topLeft()), QPointF(tv.bottomRight()));
  body.setColorAt(0.0, QColor(4, 6, 10));
  body.setColorAt(0.58, QColor(12, 16, 24));
  body.setColorAt(1.0, QColor(42, 47, 56));
  p.setPen(QPen(QColor(28, 31, 37), 4));
  p.setBrush(body);
  p.drawRect(tv);
}

// The sheen over the screen, the front-view note, the help column (each line measured, wrapped to
// the column and given at least 22 px) and the stand, drawn last.
void InstallPreviewWidget::paint_texts_and_stand(QPainter& p, const QRect& tv) const {
  const std::array<QPointF, 4> shine = preview_sheen(tv);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 18));
  p.drawPolygon(shine.data(), static_cast<int>(shine.size()));

  if (!front_view_note_.isEmpty()) {
    // The font is set before the metrics are taken, as they describe the painter's current font.
    // The measured width then picks the box, and the text is elided only if it exceeds even that
    // box.
    p.setFont(install_text_font(13, QFont::Normal));
    p.setPen(QColor(190, 204, 226));
    const QFontMetrics metrics = p.fontMetrics();
    const QRect note_rect = front_note_rect(tv, metrics.horizontalAdvance(front_view_note_));
    p.drawText(note_rect, Qt::AlignCenter, metrics.elidedText(front_view_note_, Qt::ElideRight, note_rect.width()));
  }

  if (!install_help_lines_.isEmpty()) {
    const HelpColumn column = help_column(tv, height());
    p.setFont(install_text_font(column.point_size, QFont::Normal));
    p.setPen(QColor(210, 222, 242, 228));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    int y = column.rect.top();
    for (const QString& line : install_help_lines_) {
      // Tests where a line starts, not where it ends; lines that would start at or below the
      // column's bottom are left out.
      if (y >= column.rect.bottom()) break;
      const QRect measure_rect(column.rect.left(), y, column.rect.width(), std::max(24, column.rect.bottom() - y));
      const QRect text_rect = p.boundingRect(measure_rect, flags, line);
      // A text 15 px high gets 22 px and the next line starts 30 px lower; a wrapped one of 36 px
      // gets 40 and the next starts 48 px lower.
      const int line_h = std::max(MIN_HELP_LINE_HEIGHT, text_rect.height() + 4);
      p.drawText(QRect(column.rect.left(), y, column.rect.width(), line_h), flags, line);
      y += line_h + HELP_LINE_GAP;
    }
  }

  p.setPen(QPen(QColor(160, 168, 178), 2));
  for (const QLine& line : preview_stand(tv)) p.drawLine(line);
}

}  // namespace brilvane
