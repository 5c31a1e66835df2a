// The window's painted background (its theme's diagonal gradient from the top-left to the
// bottom-right corner, under the style sheet's translucent surfaces) and the brand logo at the
// top of the left panel. Both are worked out afresh each time: a theme or a logo file changed
// meanwhile shows at once.
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "ui/text/background_themes.h"
#include "ui/window/brand_logo.h"
#include "ui/window/main_window.h"
#include "utils/path_utils.h"

namespace brilvane {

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

void MainWindow::_apply_background_theme() {
  if (!is_background_theme(_ui_background_theme)) _ui_background_theme = std::string(FALLBACK_BACKGROUND_THEME);
  update();
}

std::optional<std::filesystem::path> MainWindow::_brand_logo_path() const { return brand_logo_path(app_base_dir()); }

void MainWindow::_update_brand_logo() {
  if (!brand_logo_label) return;  // the layout is not built yet
  const QSize box = brand_logo_box(brand_logo_label->height(),
                                   left_panel ? std::optional<int>(left_panel->width()) : std::nullopt);
  show_brand_logo(*brand_logo_label, _brand_logo_path(), box);
}

}  // namespace brilvane
