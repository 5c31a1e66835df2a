// What the window shows of itself: the device cards and the lock, the painted background theme and
// the brand logo.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <fstream>

#include "support/simulated_routes.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/brand_logo.h"
#include "ui/window/window_fixture.h"
#include "utils/build_info.h"

namespace brilvane {
namespace {

// The colour checks compare whole style sheets, so the window's on and off styles have to match
// these strings character for character, spaces and semicolon included.
const QString GREEN = "color: #52d66b;";
const QString RED = "color: #ff4b4b;";

// One window passes through a chain of states: each step changes a route, a list or a field, calls
// _update_device_cards itself and reads the labels again. The entry references taken along the way
// stay good because no card is removed from the map. Steps build on earlier ones, so moving one
// changes what the later checks start from.
TEST(DeviceCards, FollowTheRoutesTheBuildAndTheActiveGroup) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    testing::SimulatedRoutes routes;
    test::TestWindow w({.settings = {{"language", "ja-JP"}}});
    MainWindow& m = *w;
    m._set_ui_locked(false);  // a locked card would disable its gear whatever the strip's state
    const TextTable& t = m._active_text();
    const DeviceCardEntry& strip = m._device_cards.at("monitor_strip");
    m._update_device_cards();
    check(strip.detail->fullText() == "HID OFF" && strip.status->text() == t.text("off") &&
              strip.status->styleSheet() == RED,
          "no primary route: off");
    // The gear follows the strip's route: it is disabled while there is none and enabled again
    // once a route is set below.
    check(!strip.install_btn->isEnabled() && strip.install_btn->toolTip() == t.text("install_settings_title", "Light Strip Installation"),
          "gear disabled without the strip");

    AppControllerTestPeer peer(w.controller());
    Device ambient = testing::make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1);
    // The spaces on both sides are there to be trimmed: " 1.2.3 " has to come out as "Version
    // 1.2.3".
    ambient.firmware_version = " 1.2.3 ";
    peer.set_primary_route(routes.open(*routes.ambient_controller("/dev/amb")), ambient);
    m._update_device_cards();
    check(strip.detail->fullText() == "Version 1.2.3" && strip.status->styleSheet() == GREEN,
          "firmware shown trimmed, in the language's words: " + strip.detail->fullText().toStdString());
    check(strip.install_btn->isEnabled(), "gear enabled with the strip");
    // This replaces the ambient route, so the card has to drop the firmware text of the step
    // before and fall back to the plain "HID OK".
    peer.set_primary_route(routes.open(*routes.generic_device("/dev/generic")),
                           testing::make_test_device("generic", 38));
    m._update_device_cards();
    check(strip.detail->fullText() == "HID OK", "a primary device that is no ambient controller");

    const DeviceCardEntry& wireless = m._device_cards.at("wireless_sub");
    check(wireless.status->styleSheet() == RED, "wireless off without added devices");
    // No scan runs here, so the list and both counters are filled by hand. The counts differ (3
    // discovered, 1 added) so that swapped placeholders would show up in the text.
    m.wireless_added_list->addItem("sub 1");
    m._wireless_discovered_count = 3;
    m._wireless_added_count = 1;
    m._update_device_cards();
    check(wireless.status->styleSheet() == GREEN &&
              wireless.detail->fullText() ==
                  fill_placeholders(t.text("wireless_counts"), {{"discovered", "3"}, {"added", "1"}}),
          "wireless on with one added device, both counts shown");

    const DeviceCardEntry& pc = m._device_cards.at("pc_peripheral");
    // Starting from the controller's real status and changing one key keeps the other fields as an
    // update normally finds them.
    Json awaited = w.controller().get_transport_status();
    awaited["openrgb_waiting"] = true;
    m._update_device_cards(awaited);
    check(pc.status->text() == t.text("openrgb_waiting") && pc.status->styleSheet() != RED &&
              pc.status->styleSheet() != GREEN,
          "a server being waited for is neither on nor off");
    // A fresh status, so that the waiting flag set on the copy above does not carry over into the
    // connected case.
    Json handed_over = w.controller().get_transport_status();
    handed_over["openrgb_connected"] = true;
    m._update_device_cards(handed_over);
    // Being connected is enough for green: the detail still counts 0 discovered devices.
    check(pc.status->styleSheet() == GREEN &&
              pc.detail->fullText() == fill_placeholders(t.text("pc_counts"), {{"discovered", "0"}}),
          "full build: OpenRGB as the tick hands it over");

    m._active_device_group = "desk_ambient";
    m._device_cards.at("desk_ambient").title_key = "device_not_in_the_table";
    m._update_device_cards();
    int selected = 0;
    // Each bool adds 0 or 1, so a sum of 1 together with the check on desk_ambient's own card
    // rules out a second selected card.
    for (const auto& [key, entry] : m._device_cards) selected += entry.card->property("selected").toBool();
    check(selected == 1 && m._device_cards.at("desk_ambient").card->property("selected").toBool(),
          "exactly the active group's card is selected");
    check(m._device_cards.at("desk_ambient").title->fullText() == "device_not_in_the_table",
          "a missing title key shows the key");
    // desk_ambient was selected just before, so a sum of 0 also proves that the update clears an
    // old selection and puts no default card in its place.
    m._active_device_group = "elsewhere";
    m._update_device_cards();
    selected = 0;
    for (const auto& [key, entry] : m._device_cards) selected += entry.card->property("selected").toBool();
    check(selected == 0, "no card for an unknown group");
    return check.failures();
  });
}

TEST(DeviceCards, ABuildWithoutOpenRgbShowsItsVariantOnThePcCard) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.variant = LITE_BUILD_VARIANT});
    const DeviceCardEntry& pc = w->_device_cards.at("pc_peripheral");
    // The status claims a connection, yet the card has to stay off: the build variant outranks
    // what the status says. The object holds this one key only, so the update also has to cope
    // with the others being absent.
    w->_update_device_cards(Json{{"openrgb_connected", true}});
    check(pc.status->text() == w->_active_text().text("off") && pc.status->styleSheet() == RED, "off, red");
    check(pc.detail->fullText() == "Lite", "the variant's name: " + pc.detail->fullText().toStdString());
    return check.failures();
  });
}

TEST(UiLock, LocksEverythingButThePowerButton) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // isEnabled() is also false when an ancestor is disabled, so these checks hold whether a
    // control is locked itself or through its container. After unlocking, every ancestor has to be
    // enabled again too.
    const std::vector<QWidget*> controls = {
        m.btn_settings, m.btn_control_all, m.pc_list,         m.wireless_discovered_list, m.wireless_added_list,
        m.rb_screen,    m.rb_music,        m.rb_palette,      m.rb_scene,                 m.mode_stack,
        m.brightness_slider, m.btn_env_check, m.btn_env_repair, m.btn_auto_diag,          m.btn_check_update,
        m.btn_debug_toggle};
    // Disabled beforehand, so that the check after locking proves that the lock enables the button
    // and does not merely leave it alone.
    m.power_btn->setEnabled(false);
    m._set_ui_locked(true);
    for (QWidget* control : controls) check(!control->isEnabled(), "locked: " + control->objectName().toStdString());
    for (const auto& [key, entry] : m._device_cards) check(!entry.card->isEnabled(), "locked card " + key);
    check(m.power_btn->isEnabled(), "the power button stays usable");
    m._set_ui_locked(false);
    for (QWidget* control : controls) check(control->isEnabled(), "unlocked: " + control->objectName().toStdString());
    for (const auto& [key, entry] : m._device_cards) check(entry.card->isEnabled(), "unlocked card " + key);
    return check.failures();
  });
}

// The window's own painting (its background), without its children.
QImage background_of(QWidget& window) {
  QImage image(window.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Empty flags replace render()'s default of window background plus children, so only what the
  // window's paint handler draws reaches the image; pixels it leaves out stay transparent.
  window.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// Allows 3 steps per channel for rounding in the gradient, so an expected 173 accepts 170 to 176.
// Alpha is not compared.
bool near(QColor color, int r, int g, int b) {
  return std::abs(color.red() - r) <= 3 && std::abs(color.green() - g) <= 3 && std::abs(color.blue() - b) <= 3;
}

std::string rgb_text(QColor color) {
  return std::to_string(color.red()) + "," + std::to_string(color.green()) + "," + std::to_string(color.blue());
}

// Keeps the window's move and resize events from it, so that no geometry pass fits it back to its
// screen and it keeps the sizes the test gives it.
class GeometryEventBlocker : public QObject {
 protected:
  // Returning true stops the event before the window's handlers see it. The widget's size has
  // already changed by then, so size() and the painting still use the new one.
  bool eventFilter(QObject*, QEvent* event) override {
    return event->type() == QEvent::Resize || event->type() == QEvent::Move;
  }
};

TEST(BackgroundTheme, PaintsTheThemesDiagonalGradientAndFallsBackToAurora) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    GeometryEventBlocker blocker;
    m.installEventFilter(&blocker);
    // resize() is clamped to the maximum size, so the limit has to be lifted before the sizes
    // below are asked for.
    m.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m.resize(1400, 800);  // above the layout's own minimum
    m._ui_background_theme = "sunset";
    QImage image = background_of(m);
    check(near(image.pixelColor(0, 0), 96, 34, 20), "sunset top-left " + rgb_text(image.pixelColor(0, 0)));
    check(near(image.pixelColor(1399, 799), 58, 38, 112), "sunset bottom-right " + rgb_text(image.pixelColor(1399, 799)));
    // Along the diagonal, the stop at 0.28 lies at 28 % of the way.
    check(near(image.pixelColor(392, 224), 173, 78, 20), "sunset at 0.28 " + rgb_text(image.pixelColor(392, 224)));

    m._ui_background_theme = "no_such_theme";
    image = background_of(m);
    check(near(image.pixelColor(0, 0), 15, 32, 74) && near(image.pixelColor(1399, 799), 9, 116, 136),
          "an unknown key paints aurora");
    check(m._ui_background_theme == "no_such_theme", "painting leaves the key alone");
    // Painting only falls back for the moment; this call is what writes the valid key into the
    // field.
    m._apply_background_theme();
    check(m._ui_background_theme == "aurora", "applying the theme corrects the key");

    m._ui_background_theme = "sunset";
    m.resize(1600, 900);
    image = background_of(m);
    // The stop at 0.28 moves with the size: 0.28 x 1600 = 448 and 0.28 x 900 = 252. A gradient
    // kept from 1400 x 800 would be at about 0.32 there.
    check(near(image.pixelColor(1599, 899), 58, 38, 112) && near(image.pixelColor(448, 252), 173, 78, 20),
          "after a resize the gradient spans the new corners");
    return check.failures();
  });
}

void write_picture(const std::filesystem::path& path, QSize size) {
  std::filesystem::create_directories(path.parent_path());
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(Qt::red);
  picture.save(QString::fromStdString(path.string()), "PNG");
}

// Files are added from the lowest rank to the highest, so each new one has to win over those
// already present: logo.png, then 软件logo.png, then assets/brilvane_logo.png. Their content is no
// picture, which shows that the choice rests on existence alone.
TEST(BrandLogo, TheFirstExistingCandidateCountsReadableOrNot) {
  test::TempFolder base;
  EXPECT_EQ(brand_logo_path(base.path()), std::nullopt);
  test::write_bytes(base / "logo.png", "x");
  test::write_bytes(base / "brilvane_logo.png", "x");  // not under assets: not a candidate
  EXPECT_EQ(brand_logo_path(base.path()), base / "logo.png");
  test::write_bytes(base / u8"软件logo.png", "x");
  EXPECT_EQ(brand_logo_path(base.path()), base / u8"软件logo.png");
  test::write_bytes(base / "assets" / "brilvane_logo.png", "x");
  EXPECT_EQ(brand_logo_path(base.path()), base / "assets" / "brilvane_logo.png");
}

// The expected widths fit the panel width less 56, but at least 180: 300 gives 244, 344 gives 288,
// and 200 gives 180 rather than 144. Heights of 78 and 86 are kept, 50 is raised to 68, and 0
// gives 92. Without a panel the width is 304.
TEST(BrandLogo, TheBoxFollowsTheLabelAndThePanel) {
  EXPECT_EQ(brand_logo_box(0, 300), QSize(244, 92));
  EXPECT_EQ(brand_logo_box(50, 200), QSize(180, 68));
  EXPECT_EQ(brand_logo_box(86, 344), QSize(288, 86));
  EXPECT_EQ(brand_logo_box(78, std::nullopt), QSize(304, 78));
}

TEST(BrandLogo, ShowsThePictureScaledOrTheNameWhenItCannotBeRead) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TempFolder base;
    QLabel label;
    // At 1000 x 250 the width is what limits the fit into 244 x 92: the factor 0.244 gives a
    // height of 61, whereas filling the height would need a width of 368.
    write_picture(base / "logo.png", QSize(1000, 250));
    show_brand_logo(label, brand_logo_path(base.path()), QSize(244, 92));
    check(label.text().isEmpty() && label.pixmap().size() == QSize(244, 61), "scaled with its aspect ratio");
    test::write_bytes(base / "assets" / "brilvane_logo.png", "not a picture");
    // The same label still holds the scaled picture, so this also checks that the old pixmap goes
    // when the name is shown.
    show_brand_logo(label, brand_logo_path(base.path()), QSize(244, 92));
    check(label.pixmap().isNull() && label.text() == QString::fromUtf8(APP_NAME.data(), APP_NAME.size()),
          "the first candidate is unreadable: the name, although logo.png is a picture");
    show_brand_logo(label, std::nullopt, QSize(244, 92));
    check(label.text() == QString::fromUtf8(APP_NAME.data(), APP_NAME.size()), "no file: the name");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
