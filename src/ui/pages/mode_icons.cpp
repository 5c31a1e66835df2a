/*
 * Turns a mode key into a button icon in two stages: a picture from the assets folder, then a
 * fallback that needs no file there. _mode_radio_icon drives it: it maps the key to a file name,
 * checks that the file exists and asks the loader, which clears the background, scales the picture
 * and stores the result in the cache. An empty result or an exception sends control on to the
 * style's icon or to one of the paint functions, which share a 40 x 40 canvas and its coordinates.
 */
#include "ui/pages/mode_icons.h"

#include <QApplication>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QStyle>
#include <algorithm>
#include <map>

namespace brilvane {
namespace {

// One entry per file name ever asked for; an empty entry records a failed load.
std::map<QString, std::optional<QPixmap>>& mode_icon_cache() {
  // Keyed by the file name alone, without the folder, so the first folder's result is also
  // returned when the same name is asked for in another folder.
  static std::map<QString, std::optional<QPixmap>> cache;
  return cache;
}

QString asset_path(const std::filesystem::path& assets_dir, const QString& name) {
  return QString::fromStdString((assets_dir / name.toStdString()).string());
}

void paint_note(QPainter& p) {
  QLinearGradient note_grad(8, 8, 30, 30);
  note_grad.setColorAt(0.0, QColor(255, 28, 158, 245));
  note_grad.setColorAt(1.0, QColor(126, 64, 196, 245));
  p.setPen(QPen(QBrush(note_grad), 1.0));
  p.setBrush(note_grad);
  p.drawRoundedRect(QRect(12, 7, 4, 16), 2, 2);
  p.drawRoundedRect(QRect(24, 10, 4, 13), 2, 2);
  p.drawRoundedRect(QRect(14, 7, 12, 4), 2, 2);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRect(6, 21, 11, 11));
  p.drawEllipse(QRect(19, 21, 11, 11));
  // The second pass has no brush, so the pale outline leaves the gradient below it visible.
  p.setPen(QPen(QColor(255, 220, 245, 120), 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRect(12, 7, 4, 16), 2, 2);
  p.drawRoundedRect(QRect(24, 10, 4, 13), 2, 2);
  p.drawEllipse(QRect(6, 21, 11, 11));
  p.drawEllipse(QRect(19, 21, 11, 11));
}

void paint_wheel(QPainter& p) {
  const QRect wheel_rect(7, 7, 26, 26);
  QConicalGradient grad(wheel_rect.center(), 90);
  grad.setColorAt(0.0, QColor(255, 0, 96));
  grad.setColorAt(0.17, QColor(255, 142, 0));
  grad.setColorAt(0.33, QColor(214, 255, 0));
  grad.setColorAt(0.5, QColor(0, 242, 124));
  grad.setColorAt(0.67, QColor(0, 176, 255));
  grad.setColorAt(0.83, QColor(98, 64, 255));
  grad.setColorAt(1.0, QColor(255, 0, 214));
  // The radius of 10 matches the 20-pixel circle painted with this brush (26 less 3 on each side),
  // so the glow reaches alpha 0 about where that circle ends.
  QRadialGradient center_glow(wheel_rect.center(), 10);
  center_glow.setColorAt(0.0, QColor(255, 255, 255, 170));
  center_glow.setColorAt(0.75, QColor(255, 255, 255, 40));
  center_glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setPen(QPen(QColor(220, 235, 255, 100), 1.0));
  p.setBrush(grad);
  p.drawEllipse(wheel_rect);
  p.setPen(Qt::NoPen);
  p.setBrush(center_glow);
  p.drawEllipse(wheel_rect.adjusted(3, 3, -3, -3));
}

void paint_scene(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(112, 196, 255, 236));
  p.drawEllipse(QRect(18, 7, 6, 6));
  p.setBrush(QColor(214, 144, 255, 236));
  p.drawEllipse(QRect(10, 16, 8, 8));
  p.setBrush(QColor(255, 198, 114, 236));
  p.drawEllipse(QRect(24, 17, 6, 6));
  p.setBrush(QColor(122, 236, 190, 236));
  p.drawEllipse(QRect(16, 25, 6, 6));
  // The three lines chain the four dots: top to left, bottom to right, left to bottom. They end
  // near the dots' centres and lie over them, being drawn last.
  p.setPen(QPen(QColor(210, 236, 255, 120), 1.0));
  p.drawLine(14, 20, 21, 11);
  p.drawLine(18, 28, 26, 20);
  p.drawLine(14, 20, 18, 28);
}

}  // namespace

QString mode_icon_asset_name(const QString& mode_key) {
  static const std::map<QString, QString> asset_name_map = {
      {"screen", "d885e632-4910-4efa-a45d-4303f0609408.png"},
      {"music", "00ea81ba-4e22-4206-8c72-038294dd2e55.png"},
      {"palette", "2d92c422-f5a2-4736-a043-5aa673cdecab.png"},
      {"scene", "c76ff6be-62ca-439f-a616-4f0688702274.png"},
  };
  const auto found = asset_name_map.find(mode_key);
  return found == asset_name_map.end() ? QString() : found->second;
}

void clear_near_white_background(QImage& image) {
  // The loop below steps four bytes per pixel and reads them as red, green, blue and alpha, which
  // this format guarantees.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    uchar* pixel = image.scanLine(y);
    for (int x = 0; x < width; ++x, pixel += 4) {
      const int hi = std::max({pixel[0], pixel[1], pixel[2]});
      const int lo = std::min({pixel[0], pixel[1], pixel[2]});
      // For example, (240, 236, 232) has a spread of 8 and is cleared, while the cream (255, 250,
      // 235) has a spread of 20 and stays.
      if (hi >= 228 && hi - lo <= 10 && pixel[3] > 0) pixel[3] = 0;
    }
  }
}

std::optional<QPixmap> _load_mode_icon_pixmap(const QString& asset_name, const std::filesystem::path& assets_dir) {
  auto& cache = mode_icon_cache();
  if (const auto found = cache.find(asset_name); found != cache.end()) return found->second;
  const QString path = asset_path(assets_dir, asset_name);
  std::error_code error;
  if (!std::filesystem::exists(path.toStdString(), error)) {
    cache[asset_name] = std::nullopt;
    return std::nullopt;
  }
  QImage image(path);
  if (image.isNull()) {
    cache[asset_name] = std::nullopt;
    return std::nullopt;
  }
  // Cleared before scaling, because smooth scaling blends edge pixels and the mixed colours could
  // miss the near-white test.
  clear_near_white_background(image);
  const QPixmap scaled = QPixmap::fromImage(image).scaled(MODE_ICON_PIXELS, MODE_ICON_PIXELS, Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation);
  cache[asset_name] = scaled;
  return scaled;
}

QIcon _mode_radio_icon(const QString& mode_key, const std::filesystem::path& assets_dir) {
  const QString name = mode_icon_asset_name(mode_key);
  if (!name.isEmpty()) {
    try {
      std::error_code error;
      // The loader records a missing file as a lasting failure. Checking here first avoids that
      // entry, so a file that appears later is still picked up by a later call.
      if (std::filesystem::exists(asset_path(assets_dir, name).toStdString(), error)) {
        const std::optional<QPixmap> picture = _load_mode_icon_pixmap(name, assets_dir);
        if (picture && !picture->isNull()) return QIcon(*picture);
      }
    } catch (...) {
      // Any failure of the picture leaves the drawn icon.
    }
  }
  if (mode_key == "screen") return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  QPixmap canvas(40, 40);
  canvas.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the icon takes the pixmap.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (mode_key == "music") paint_note(painter);
    else if (mode_key == "palette") paint_wheel(painter);
    else paint_scene(painter);
  }
  return QIcon(canvas);
}

}  // namespace brilvane
