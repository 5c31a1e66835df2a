/*
 * Picks the logo file, works out its box from the label and panel sizes, and fills the label with
 * either picture or text.
 */
#include "ui/window/brand_logo.h"

#include <QLabel>
#include <QPixmap>
#include <algorithm>

#include "utils/build_info.h"

namespace brilvane {

std::optional<std::filesystem::path> brand_logo_path(const std::filesystem::path& base) {
  for (const std::filesystem::path& candidate :
       {base / "assets" / "brilvane_logo.png", base / u8"软件logo.png", base / "logo.png"}) {
    // With an error_code a failed lookup counts as not found and the next candidate is tried; the
    // overload without it would throw.
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) return candidate;
  }
  return std::nullopt;
}

QSize brand_logo_box(int label_height, std::optional<int> panel_width) {
  const int height = std::max(68, label_height == 0 ? 92 : label_height);
  // A panel 300 wide gives 244; one 200 wide gives 180, not 144.
  const int width = panel_width ? std::max(180, *panel_width - 56) : 304;
  return {width, height};
}

void show_brand_logo(QLabel& label, const std::optional<std::filesystem::path>& path, QSize box) {
  const QPixmap logo = path ? QPixmap(QString::fromStdString(path->string())) : QPixmap();
  if (logo.isNull()) {
    label.setPixmap(QPixmap());
    label.setText(QString::fromUtf8(APP_NAME.data(), static_cast<qsizetype>(APP_NAME.size())));
    return;
  }
  label.setText(QString());
  label.setPixmap(logo.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace brilvane
