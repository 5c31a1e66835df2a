#pragma once
// The 64 x 64 picture at the left of each device card. Its kind is the card's device group key
// (`monitor_strip`, `desk_ambient`, `pc_peripheral`, `wireless_sub`). It shows the kind's SVG from
// the program's `assets` folder when that file exists and is a valid SVG; otherwise (a missing or
// broken file, or a kind without a file) a built-in vector drawing of the kind on a card plate.
// Any kind outside the four is drawn as the wireless device. A disabled icon is drawn dimmed.
// The file is read once, in the constructor; a paint never touches the disk. GUI thread only.
#include <QColor>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

class QSvgRenderer;

namespace brilvane {

inline constexpr int DEVICE_ICON_SIZE = 64;
// The factor every alpha of a disabled icon is multiplied by (and the SVG's opacity).
inline constexpr double DEVICE_ICON_DISABLED_ALPHA = 0.45;

// int(a x alpha): truncated toward zero, not rounded (92 -> 41 at 0.45).
int dimmed_alpha(int a, double alpha);

// The colour function of one paint of the vector form: r, g and b unchanged, the alpha scaled by
// the paint's enabled factor.
struct IconColors {
  double alpha = 1.0;
  QColor operator()(int r, int g, int b, int a = 255) const { return QColor(r, g, b, dimmed_alpha(a, alpha)); }
};

// The kind's picture file in the assets folder ("monitor_strip.svg", "desktop_ambient_lights.svg",
// "pc_peripheral.svg", "wireless_subdevice.svg"); empty for any other kind.
QString device_icon_asset_name(const QString& kind);

class DeviceIconWidget : public QWidget {
 public:
  // Looks the picture up in the program folder's `assets`.
  explicit DeviceIconWidget(QString kind, QWidget* parent = nullptr);
  // Looks the picture up in `program_dir`/assets instead.
  DeviceIconWidget(QString kind, const std::filesystem::path& program_dir, QWidget* parent = nullptr);
  ~DeviceIconWidget() override;

  const QString& kind() const { return _kind; }
  // True when the SVG form is painted.
  bool has_svg() const { return _svg_renderer != nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void _paint_svg();
  void _paint_vector();

  QString _kind;
  std::unique_ptr<QSvgRenderer> _svg_renderer;  // set at most once, in the constructor
};

}  // namespace brilvane
