// The mode pictures: the near-white background pass, the scaling, the process-wide cache and the
// drawn fallbacks.
#include "ui/pages/mode_icons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include "support/temp_folder.h"
#include "ui/application_child.h"

namespace brilvane {
namespace {

// Checks the background pass on raw pixels, then the loader and the mode icons on files written to
// a temporary folder. Pixmaps need a running application, so those tests run in an application
// child, which also keeps the process-wide cache of one test away from the next. A child answers
// with 0 for success, which is why its conditions are gathered into one result.
TEST(ModeIconBackground, OnlyNearWhiteVisiblePixelsBecomeTransparent) {
  // The rows sit on both sides of the limits. A brightest channel of 228 with a spread of 10 is
  // cleared, a grey of 227 stays, and so does 255, 255, 244 with its spread of 11.
  const struct {
    QColor pixel;
    int alpha_after;
  } cases[] = {
      {QColor(228, 228, 228, 255), 0}, {QColor(218, 228, 222, 255), 0}, {QColor(250, 250, 250, 128), 0},
      {QColor(227, 227, 227, 255), 255}, {QColor(255, 255, 244, 255), 255}, {QColor(240, 240, 240, 0), 0},
      {QColor(30, 200, 90, 255), 255},
  };
  // This format stores red, green, blue and alpha as bytes in that order on any machine, and does
  // not premultiply, so a colour can outlive an alpha of 0.
  QImage image(static_cast<int>(std::size(cases)), 1, QImage::Format_RGBA8888);
  for (int x = 0; x < image.width(); ++x) {
    uchar* pixel = image.scanLine(0) + 4 * x;
    const QColor& c = cases[x].pixel;
    pixel[0] = c.red(), pixel[1] = c.green(), pixel[2] = c.blue(), pixel[3] = c.alpha();
  }
  clear_near_white_background(image);
  for (int x = 0; x < image.width(); ++x) {
    const uchar* pixel = image.constScanLine(0) + 4 * x;
    const QColor& c = cases[x].pixel;
    EXPECT_EQ(pixel[3], cases[x].alpha_after) << c.name().toStdString();
    EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{c.red(), c.green(), c.blue()}))
        << "colours never change";
  }
}

// The format is named outright, so it does not depend on the file's suffix.
void write_picture(const std::filesystem::path& path, QSize size, QColor fill) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(fill);
  image.save(QString::fromStdString(path.string()), "PNG");
}

TEST(ModeIconLoader, ScalesToSeventyTwoAndKeepsTheFirstResultForTheWholeProcess) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::TempFolder assets;
    write_picture(assets / "wide.png", {144, 96}, Qt::red);
    write_picture(assets / "tall.png", {50, 100}, Qt::red);
    write_picture(assets / "small.png", {36, 36}, Qt::red);
    write_picture(assets / "white.png", {10, 10}, QColor(240, 240, 240));
    test::write_bytes(assets / "broken.png", "not a picture");
    // The longer side becomes 72 and the proportions stay: 144 by 96 is halved, 50 by 100 becomes
    // 36 by 72, and the small picture is enlarged.
    bool ok = _load_mode_icon_pixmap("wide.png", assets.path())->size() == QSize(72, 48) &&
              _load_mode_icon_pixmap("tall.png", assets.path())->size() == QSize(36, 72) &&
              _load_mode_icon_pixmap("small.png", assets.path())->size() == QSize(72, 72);
    const std::optional<QPixmap> white = _load_mode_icon_pixmap("white.png", assets.path());
    // The 10 by 10 picture has been scaled up, so 36, 36 is its middle; its grey of 240 counts as
    // background.
    ok = ok && white && !white->isNull() && white->toImage().pixelColor(36, 36).alpha() == 0;
    // These calls also make the loader remember both failures, which the check after the repair
    // relies on.
    ok = ok && !_load_mode_icon_pixmap("broken.png", assets.path()) && !_load_mode_icon_pixmap("gone.png", assets.path());

    // Removing a loaded file or repairing a failed one changes nothing for the rest of the process.
    std::filesystem::remove(assets / "wide.png");
    write_picture(assets / "broken.png", {20, 20}, Qt::blue);
    const std::optional<QPixmap> again = _load_mode_icon_pixmap("wide.png", assets.path());
    // The removed file still yields its pixmap, and the file that now holds a valid picture still
    // yields none.
    ok = ok && again && again->size() == QSize(72, 48) && !_load_mode_icon_pixmap("broken.png", assets.path());
    return ok ? 0 : 1;
  });
}

// One size and one pixel format for every icon, so that two of them can be compared with ==.
QImage icon_image(const QIcon& icon) { return icon.pixmap(40, 40).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(ModeIconFallback, DrawingsStandInForMissingPicturesAndScreenUsesTheStyleIcon) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    test::TempFolder empty;
    const QImage screen = icon_image(_mode_radio_icon("screen", empty.path()));
    const QImage computer = icon_image(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    const QImage music = icon_image(_mode_radio_icon("music", empty.path()));
    const QImage palette = icon_image(_mode_radio_icon("palette", empty.path()));
    const QImage scene = icon_image(_mode_radio_icon("scene", empty.path()));
    // An unknown mode name, expected to get the same drawing as the scene.
    const QImage other = icon_image(_mode_radio_icon("disco", empty.path()));
    bool ok = screen == computer;
    // Note heads, the wheel's whitened centre and the scene's dots, away from any text.
    ok = ok && music.pixelColor(11, 26).alpha() > 200 && music.pixelColor(2, 2).alpha() == 0;
    const QColor glow = palette.pixelColor(19, 19);
    ok = ok && glow.alpha() > 200 && glow.red() > 140 && glow.green() > 140 && glow.blue() > 140;
    const QColor dot = scene.pixelColor(14, 20);
    ok = ok && dot.alpha() > 150 && dot.blue() > dot.green();
    ok = ok && other == scene;
    // The exit status cannot tell which condition failed, so the sampled values are printed.
    if (!ok)
      std::fprintf(stderr, "screen=%d note=%d,%d glow=%s dot=%s other=%d\n", screen == computer,
                   music.pixelColor(11, 26).alpha(), music.pixelColor(2, 2).alpha(), glow.name(QColor::HexArgb).toUtf8().data(),
                   dot.name(QColor::HexArgb).toUtf8().data(), other == scene);
    return ok ? 0 : 1;
  });
}

TEST(ModeIconFallback, APictureInTheAssetsFolderIsUsedForItsMode) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::TempFolder assets;
    // This green is far from near-white, so the background pass leaves it opaque.
    write_picture(assets / mode_icon_asset_name("music").toStdString(), {80, 80}, QColor(20, 200, 60));
    const QImage music = _mode_radio_icon("music", assets.path()).pixmap(72, 72).toImage();
    const QColor centre = music.pixelColor(36, 36);
    // The conditions are joined before the choice between 0 and 1. The colour limits leave room
    // for the scaling from 80 to 72.
    return centre.green() > 150 && centre.red() < 60 && centre.alpha() == 255 ? 0 : 1;
  });
}

}  // namespace
}  // namespace brilvane
