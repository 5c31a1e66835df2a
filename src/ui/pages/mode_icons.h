#pragma once
// The pictures of the four mode buttons: one PNG per mode in the assets folder, its near-white
// background made transparent and scaled to 72 pixels, kept in a process-wide cache; or, when the
// picture is missing or unreadable, a small drawing (for the screen mode the style's computer
// icon). GUI thread only: the cache has no lock.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <filesystem>
#include <optional>

namespace brilvane {

inline constexpr int MODE_ICON_PIXELS = 72;

// The picture file of a mode key in the assets folder, or "" for a key without one.
QString mode_icon_asset_name(const QString& mode_key);

// Makes every near-white pixel transparent, in place: a pixel whose largest channel is at least
// 228, whose channels differ by at most 10 and whose alpha is above 0 gets alpha 0; colours never
// change. The image is converted to RGBA8888 (not premultiplied) first.
void clear_near_white_background(QImage& image);

// The processed picture of `asset_name` in `assets_dir`: background cleared, scaled smoothly to
// fit 72 x 72 with its aspect ratio (the longer side exactly 72). None when the file is missing or
// no image. The first result for a name, a failure included, is kept for the rest of the process
// and returned without reading the file again.
std::optional<QPixmap> _load_mode_icon_pixmap(const QString& asset_name, const std::filesystem::path& assets_dir);

// The icon of a mode button: its picture when it loads, else the drawing (music: beamed notes,
// palette: a colour wheel, scene and any other key: joined dots, screen: the style's computer
// icon). Never fails.
QIcon _mode_radio_icon(const QString& mode_key, const std::filesystem::path& assets_dir);

}  // namespace brilvane
