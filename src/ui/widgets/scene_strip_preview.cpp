#include "ui/widgets/scene_strip_preview.h"

#include <QPainter>
#include <algorithm>

#include "ui/widgets/event_guard.h"
#include "ui/widgets/pixel_math.h"

namespace brilvane {

QRect strip_box(QSize size) { return QRect(QPoint(0, 0), size).adjusted(3, 3, -3, -3); }

std::vector<StripDot> strip_dot_layout(const QRect& box, size_t count) {
  std::vector<StripDot> dots;
  if (count == 0) return dots;
  const double n = static_cast<double>(count);
  const double gap = 2.0;
  const double avail_w = std::max(10.0, box.width() - (n - 1.0) * gap - 12.0);
  const double led_w = std::max(3.0, avail_w / n);
  const double led_h = std::min(20.0, std::max(9.0, box.height() - 20.0));
  const double y = box.center().y() - led_h / 2.0;
  double x = box.x() + 6.0;
  dots.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    dots.push_back({QRect(truncate_to_int(x - 1), truncate_to_int(y - 2), truncate_to_int(led_w + 2),
                          truncate_to_int(led_h + 4)),
                    QRect(truncate_to_int(x), truncate_to_int(y), truncate_to_int(led_w), truncate_to_int(led_h))});
    x += led_w + gap;  // kept in floating point; only the drawing truncates
  }
  return dots;
}

SceneStripPreview::SceneStripPreview(QWidget* parent)
    : LedFramePreview(LedFrame(SCENE_STRIP_INITIAL_LEDS, SCENE_STRIP_INITIAL_COLOR), SCENE_STRIP_MIN_HEIGHT,
                      parent) {}

void SceneStripPreview::paintEvent(QPaintEvent*) {
  run_guarded("strip preview paint", [&] {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect box = strip_box(size());
    painter.setPen(QPen(QColor(170, 205, 255, 70), 1.0));
    painter.setBrush(QColor(12, 20, 42, 220));
    painter.drawRoundedRect(box, 10, 10);

    const LedFrame& leds = frame();
    const std::vector<StripDot> dots = strip_dot_layout(box, leds.size());
    painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < dots.size(); ++i) {  // glow, dot, glow, dot along the strip
      const Rgb& led = leds[i];
      painter.setBrush(QColor(led.r, led.g, led.b, 60));
      painter.drawRoundedRect(dots[i].glow, 4, 4);
      painter.setBrush(QColor(led.r, led.g, led.b, 230));
      painter.drawRoundedRect(dots[i].dot, 3, 3);
    }
  });
}

}  // namespace brilvane
