// The window's painted background (its theme's diagonal gradient, under the style sheet's
// translucent surfaces) and the brand logo at the top of the left panel. The window-behaviour
// issue owns and tests them.
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "ui/text/background_themes.h"
#include "ui/window/main_window.h"
#include "utils/build_info.h"
#include "utils/path_utils.h"

namespace brilvane {

// The gradient runs from the top-left corner to (width, height) and is built anew on each paint,
// so it follows a resize without a cached image. The painter lives inside the lambda and has ended
// before QWidget::paintEvent gets the event.
void MainWindow::paintEvent(QPaintEvent* event) {
  _guarded("paintEvent", [this] {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), height());
    for (const GradientStop& stop : background_theme_stops(_ui_background_theme))
      gradient.setColorAt(stop.position, QColor(stop.color.r, stop.color.g, stop.color.b));
    painter.fillRect(rect(), QBrush(gradient));
  });
  QWidget::paintEvent(event);
}

// The key is repaired before update(), which only queues a paint: several calls before the next
// one merge.
void MainWindow::_apply_background_theme() {
  if (!is_background_theme(_ui_background_theme)) _ui_background_theme = "aurora";
  update();
}

std::optional<std::filesystem::path> MainWindow::_brand_logo_path() const {
  const std::filesystem::path base = app_base_dir();
  for (const std::filesystem::path& candidate :
       {base / "assets" / "brilvane_logo.png", base / "软件logo.png", base / "logo.png"}) {
    // With an error_code a failed lookup gives false instead of throwing, so the next candidate is
    // tried.
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

void MainWindow::_update_brand_logo() {
  if (!brand_logo_label) return;
  // A label not laid out yet (height 0) counts as 92; a height of 40 is raised to 68. A 300-wide
  // panel gives width 244, a 200-wide one the floor of 180.
  const int height = std::max(68, brand_logo_label->height() == 0 ? 92 : brand_logo_label->height());
  const int width = left_panel ? std::max(180, left_panel->width() - 56) : 304;
  const auto show_name = [this] {
    brand_logo_label->setPixmap(QPixmap());
    brand_logo_label->setText(QString::fromUtf8(APP_NAME.data(), static_cast<qsizetype>(APP_NAME.size())));
  };
  const std::optional<std::filesystem::path> path = _brand_logo_path();
  if (!path) return show_name();
  const QPixmap logo(QString::fromStdString(path->string()));
  // A file that exists but cannot be decoded gives a null pixmap, so the name is shown.
  if (logo.isNull()) return show_name();
  brand_logo_label->setText(QString());
  // Fits inside the box without distortion: a 400x100 logo in 304x92 becomes 304x76.
  brand_logo_label->setPixmap(logo.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace brilvane
