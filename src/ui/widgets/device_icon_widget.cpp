#include "ui/widgets/device_icon_widget.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QSvgRenderer>
#include <system_error>
#include <utility>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"
#include "ui/widgets/rainbow_line.h"
#include "utils/path_utils.h"

namespace brilvane {
namespace {

// The SVG is mapped onto a square reaching this far beyond every edge of the widget.
constexpr int ICON_SVG_BLEED = 4;

struct IconGradientStop {
  double position;
  int r, g, b, a;
};

QLinearGradient icon_gradient(const IconColors& c, QPointF from, QPointF to, std::initializer_list<IconGradientStop> stops) {
  QLinearGradient gradient(from, to);
  for (const auto& stop : stops) gradient.setColorAt(stop.position, c(stop.r, stop.g, stop.b, stop.a));
  return gradient;
}

// The plate every vector picture stands on; it follows the widget's size.
void paint_icon_plate(QPainter& p, const IconColors& c, QSize size) {
  p.setPen(QPen(c(255, 255, 255, 92), 1.0));
  p.setBrush(icon_gradient(c, {0, 0}, {0, static_cast<double>(size.height())},
                           {{0.0, 255, 255, 255, 18}, {1.0, 20, 28, 42, 28}}));
  p.drawRoundedRect(QRect(1, 1, size.width() - 2, size.height() - 2), 10, 10);
  p.setPen(QPen(c(200, 232, 255, 65), 1.0));
  p.drawLine(8, 7, size.width() - 8, 7);
}

// A monitor with a lit strip along the top and both sides of its screen.
void paint_icon_monitor(QPainter& p, const IconColors& c) {
  p.setPen(QPen(c(214, 229, 245, 195), 1.2));
  p.setBrush(icon_gradient(c, {12, 12}, {42, 30}, {{0.0, 48, 62, 84, 230}, {1.0, 30, 40, 58, 230}}));
  p.drawRoundedRect(QRect(12, 12, 30, 18), 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(c(50, 66, 92, 210));
  p.drawRoundedRect(QRect(24, 31, 6, 8), 2, 2);
  p.drawRoundedRect(QRect(18, 40, 18, 2), 1, 1);
  draw_rainbow_line(p, c, 10, 11, 44, 11, 8);
  draw_rainbow_line(p, c, 10, 11, 10, 31, 5);
  draw_rainbow_line(p, c, 44, 11, 44, 31, 5);
}

// A small monitor between two light bars on a desk line; the bars run red to violet from
// opposite ends.
void paint_icon_desk(QPainter& p, const IconColors& c) {
  const std::initializer_list<IconGradientStop> downwards = {{0.0, 255, 92, 98, 210},
                                                             {0.25, 255, 180, 70, 210},
                                                             {0.5, 94, 220, 130, 210},
                                                             {0.75, 88, 200, 255, 210},
                                                             {1.0, 188, 110, 255, 210}};
  const std::initializer_list<IconGradientStop> upwards = {{0.0, 188, 110, 255, 210},
                                                           {0.25, 88, 200, 255, 210},
                                                           {0.5, 94, 220, 130, 210},
                                                           {0.75, 255, 180, 70, 210},
                                                           {1.0, 255, 92, 98, 210}};
  p.setPen(QPen(c(216, 232, 248, 175), 1.0));
  p.setBrush(c(40, 50, 70, 210));
  p.drawRoundedRect(QRect(19, 16, 16, 10), 2, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(c(46, 62, 86, 220));
  p.drawRoundedRect(QRect(25, 27, 4, 4), 1, 1);
  p.drawRoundedRect(QRect(22, 31, 10, 2), 1, 1);
  p.setBrush(c(205, 220, 240, 24));
  p.drawRoundedRect(QRect(7, 11, 10, 31), 4, 4);
  p.drawRoundedRect(QRect(37, 11, 10, 31), 4, 4);
  p.setBrush(icon_gradient(c, {10, 12}, {10, 39}, downwards));
  p.drawRoundedRect(QRect(9, 13, 6, 26), 3, 3);
  p.setBrush(icon_gradient(c, {40, 12}, {40, 39}, upwards));
  p.drawRoundedRect(QRect(39, 13, 6, 26), 3, 3);
  p.setPen(QPen(c(225, 238, 255, 160), 1.0));
  p.drawLine(7, 42, 47, 42);
}

// A PC case in three-quarter view: two lit fans behind the glass of its side panel and a light
// bar along the window's lower edge.
void paint_icon_pc(QPainter& p, const IconColors& c) {
  const QPolygonF top({{15, 11}, {38, 11}, {43, 16}, {20, 16}});
  const QPolygonF side({{15, 16}, {38, 16}, {38, 42}, {15, 42}});
  const QPolygonF front({{38, 16}, {43, 21}, {43, 42}, {38, 42}});
  p.setPen(QPen(c(220, 232, 248, 180), 1.1));
  p.setBrush(c(56, 66, 86, 220));
  p.drawPolygon(top);
  p.setBrush(icon_gradient(c, {15, 16}, {38, 42}, {{0.0, 42, 52, 72, 228}, {1.0, 24, 32, 48, 228}}));
  p.drawPolygon(side);
  p.setBrush(c(48, 58, 78, 228));
  p.drawPolygon(front);
  p.setPen(Qt::NoPen);
  p.setBrush(icon_gradient(c, {17, 18}, {31, 41}, {{0.0, 125, 200, 255, 55}, {1.0, 125, 200, 255, 10}}));
  p.drawRoundedRect(QRect(17, 18, 14, 21), 2, 2);
  // Each disc is filled without an outline, then ringed without a fill.
  p.setBrush(c(96, 198, 255, 178));
  p.drawEllipse(QRect(19, 20, 8, 8));
  p.setBrush(c(206, 118, 255, 178));
  p.drawEllipse(QRect(24, 30, 8, 8));
  p.setPen(QPen(c(245, 250, 255, 165), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRect(19, 20, 8, 8));
  p.drawEllipse(QRect(24, 30, 8, 8));
  draw_rainbow_line(p, c, 18, 39, 33, 39, 5);
}

// A small device with an antenna and four radio waves above it (arcs open downwards, symmetric
// about x = 27; angles in sixteenths of a degree).
void paint_icon_wireless(QPainter& p, const IconColors& c) {
  p.setPen(QPen(c(220, 232, 248, 185), 1.1));
  p.setBrush(c(40, 54, 76, 225));
  p.drawRoundedRect(QRect(19, 30, 16, 11), 3, 3);
  p.setPen(QPen(c(174, 226, 255, 165), 1.0));
  p.drawLine(27, 30, 27, 23);
  p.setPen(QPen(c(119, 205, 255, 235), 2.0));
  p.drawArc(QRect(16, 18, 22, 16), 560, 1760);
  p.drawArc(QRect(12, 13, 30, 22), 528, 1824);
  p.setPen(QPen(c(210, 240, 255, 210), 1.2));
  p.drawArc(QRect(20, 22, 14, 10), 560, 1760);
  p.setPen(QPen(c(142, 214, 255, 110), 1.0));
  p.drawArc(QRect(8, 9, 38, 30), 496, 1888);
  p.setPen(Qt::NoPen);
  p.setBrush(c(122, 224, 255, 230));
  p.drawEllipse(QRect(25, 34, 4, 4));
}

}  // namespace

int dimmed_alpha(int a, double alpha) { return truncate_to_int(a * alpha); }

QString device_icon_asset_name(const QString& kind) {
  if (kind == "monitor_strip") return "monitor_strip.svg";
  if (kind == "desk_ambient") return "desktop_ambient_lights.svg";
  if (kind == "pc_peripheral") return "pc_peripheral.svg";
  if (kind == "wireless_sub") return "wireless_subdevice.svg";
  return {};
}

DeviceIconWidget::DeviceIconWidget(QString kind, QWidget* parent)
    : DeviceIconWidget(std::move(kind), app_base_dir(), parent) {}

DeviceIconWidget::DeviceIconWidget(QString kind, const std::filesystem::path& program_dir, QWidget* parent)
    : QWidget(parent), _kind(std::move(kind)) {
  setObjectName("device_card_icon");
  setFixedSize(DEVICE_ICON_SIZE, DEVICE_ICON_SIZE);
  const QString file_name = device_icon_asset_name(_kind);
  if (file_name.isEmpty()) return;
  const std::filesystem::path path = program_dir / "assets" / file_name.toStdString();
  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) return;
  // A file that does not parse falls back to the vector form without a word: the card still
  // shows a picture of its kind.
  auto renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(path.string()));
  if (renderer->isValid()) _svg_renderer = std::move(renderer);
}

DeviceIconWidget::~DeviceIconWidget() = default;

void DeviceIconWidget::paintEvent(QPaintEvent*) {
  run_guarded("device icon paint", [&] {
    if (_svg_renderer) _paint_svg();
    else _paint_vector();
  });
}

void DeviceIconWidget::_paint_svg() {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (!isEnabled()) painter.setOpacity(DEVICE_ICON_DISABLED_ALPHA);
  _svg_renderer->render(&painter, QRectF(-ICON_SVG_BLEED, -ICON_SVG_BLEED, width() + 2 * ICON_SVG_BLEED,
                                         height() + 2 * ICON_SVG_BLEED));
}

void DeviceIconWidget::_paint_vector() {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const IconColors colors{isEnabled() ? 1.0 : DEVICE_ICON_DISABLED_ALPHA};
  paint_icon_plate(painter, colors, size());
  if (_kind == "monitor_strip") paint_icon_monitor(painter, colors);
  else if (_kind == "desk_ambient") paint_icon_desk(painter, colors);
  else if (_kind == "pc_peripheral") paint_icon_pc(painter, colors);
  else paint_icon_wireless(painter, colors);
}

}  // namespace brilvane
