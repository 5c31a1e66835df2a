// The window's geometry on Qt's offscreen platform: each tier's widget sizes, the passes over an
// available area, the forced pass that undoes a drag, a window manager that refuses a fit, and
// the choice of the screen the window stands on.
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <fstream>

#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/widgets/card_frame.h"
#include "ui/widgets/color_palette_widget.h"
#include "ui/widgets/no_wheel_scroll_area.h"
#include "ui/widgets/scene_strip_preview.h"
#include "ui/window/adaptive_geometry.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

std::string size_text(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// Runs `body` in an application child whose offscreen platform has the screens of `screens_json`.
template <typename Body>
int with_offscreen_screens(const std::string& screens_json, Body body) {
  test::TempFolder folder;
  const std::filesystem::path config = folder / "screens.json";
  std::ofstream(config) << screens_json;
  const std::string platform = "offscreen:configfile=" + config.string();
  int argc = 3;
  char name[] = "test_ui", flag[] = "-platform";
  std::vector<char> platform_arg(platform.begin(), platform.end());
  platform_arg.push_back('\0');
  char* argv[] = {name, flag, platform_arg.data(), nullptr};
  QApplication app(argc, argv);
  return body(app);
}

inline constexpr const char* FULL_HD_SCREEN =
    R"({"screens": [{"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1}]})";

// The body runs in an application child with one 1920 x 1080 offscreen screen (tier 1), so that the
// window's own passes work on a screen as large as a desktop's.
#define BRILVANE_IN_FULL_HD_CHILD(...)                                                                   \
  do {                                                                                                  \
    if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";         \
    EXPECT_EXIT(std::exit(with_offscreen_screens(FULL_HD_SCREEN, __VA_ARGS__)), ::testing::ExitedWithCode(0), ""); \
  } while (false)

TEST(CompactLayout, EachTierGivesItsSizesAndOutOfRangeTiersAreClamped) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    struct Row {
      int tier;
      int expected_tier;
      int left_panel, left_margin, left_spacing, right_spacing, scan, settings;
      QSize mode_button;
      int mode_icon, card, scene_label, scene_combo, palette, palette_card, scene_card, music_card;
      int strip_min, strip_max, logo, power, power_icon, status_bar, page_max;
    };
    // The scene captions keep the page's own width (120) in every tier; tier 0 gives the combo boxes
    // the page's own width (280) back.
    const std::vector<Row> rows = {
        {1, 1, 344, 14, 5, 7, 27, 39, {120, 108}, 66, 78, 120, 262, 126, 124, 130, 130, 34, 42, 86, 48, 21, 33, 590},
        {2, 2, 324, 14, 4, 5, 24, 39, {112, 100}, 60, 72, 120, 236, 108, 112, 116, 116, 30, 38, 78, 48, 21, 33, 520},
        {0, 0, 360, 20, 6, 8, 28, 44, {128, 118}, 72, 84, 120, 280, 138, 132, 138, 132, 34, 42, 92, 56, 24, 36,
         QWIDGETSIZE_MAX},
        {3, 2, 324, 14, 4, 5, 24, 39, {112, 100}, 60, 72, 120, 236, 108, 112, 116, 116, 30, 38, 78, 48, 21, 33, 520},
        {-1, 0, 360, 20, 6, 8, 28, 44, {128, 118}, 72, 84, 120, 280, 138, 132, 138, 132, 34, 42, 92, 56, 24, 36,
         QWIDGETSIZE_MAX},
    };
    for (const Row& r : rows) {
      m._set_compact_layout(r.tier);
      const std::string at = " (tier " + std::to_string(r.tier) + ")";
      check(m._adaptive_tier == r.expected_tier, "tier kept" + at);
      check(m.left_panel->minimumWidth() == r.left_panel && m.left_panel->maximumWidth() == r.left_panel,
            "left panel" + at);
      check(m.left_layout->contentsMargins().left() == r.left_margin && m.left_layout->spacing() == r.left_spacing,
            "left layout" + at);
      check(m.right_layout->spacing() == r.right_spacing, "right layout" + at);
      check(m.btn_scan_pc->maximumHeight() == r.scan && m.btn_scan_wireless_discovered->maximumHeight() == r.scan,
            "scan buttons" + at);
      check(m.btn_settings->maximumSize() == QSize(r.settings, r.settings), "settings button" + at);
      for (QToolButton* button : {m.rb_screen, m.rb_music, m.rb_palette, m.rb_scene})
        check(button->minimumSize() == r.mode_button && button->maximumHeight() == r.mode_button.height() &&
                  button->iconSize() == QSize(r.mode_icon, r.mode_icon),
              "mode button " + size_text(button->minimumSize()) + at);
      for (const auto& [key, entry] : m._device_cards)
        check(entry.card->minimumHeight() == r.card, "card " + key + at);
      for (QLabel* label : m._scene_label_widgets) check(label->maximumWidth() == r.scene_label, "scene label" + at);
      for (QComboBox* combo : m._scene_combo_widgets) check(combo->maximumWidth() == r.scene_combo, "scene combo" + at);
      check(m.palette_widget->maximumHeight() == r.palette, "palette" + at);
      check(m.palette_preview_card->maximumHeight() == r.palette_card &&
                m.scene_preview_card->maximumHeight() == r.scene_card &&
                m.music_preview_card->maximumHeight() == r.music_card,
            "preview cards" + at);
      check(m.music_preview_strip->minimumHeight() == r.strip_min &&
                m.music_preview_strip->maximumHeight() == r.strip_max,
            "music strip" + at);
      check(m.brand_logo_label->maximumHeight() == r.logo, "logo" + at);
      check(m.power_btn->maximumSize() == QSize(r.power, r.power) &&
                m.power_btn->iconSize() == QSize(r.power_icon, r.power_icon),
            "power button" + at);
      check(m.status_bar->maximumHeight() == r.status_bar, "status bar" + at);
      check(m.mode_scroll->maximumHeight() == r.page_max && m.mode_stack->maximumHeight() == r.page_max,
            "page height limit" + at);
    }
    // Rows that builders may leave out are skipped without stopping the others.
    m._device_cards.at("desk_ambient").card = nullptr;
    m._scene_label_widgets.clear();
    m._set_compact_layout(1);
    check(m.status_bar->maximumHeight() == 33 && m._device_cards.at("pc_peripheral").card->minimumHeight() == 78,
          "the other rows still set");
    return check.failures();
  });
}

TEST(AdaptiveLayout, APassFitsTheWindowToItsAreaAndItsTier) {
  BRILVANE_IN_FULL_HD_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    m.show();
    test::process_for(300);
    const QRect above_task_bar(0, 0, 1920, 1040);
    m.move(900, 700);
    m.apply_adaptive_layout_for_area(above_task_bar, /*force_resize=*/true);
    check(m._adaptive_tier == 1 && m._last_adaptive_key == std::array<int, 3>{1920, 1040, 1}, "tier 1 and its key");
    check(m.minimumSize() == QSize(1120, 640) && m.maximumSize() == QSize(1912, 900), "bounds");
    check(m.size() == QSize(1366, 768), "target size " + size_text(m.size()));
    check(above_task_bar.contains(m.frameGeometry()), "the frame is inside the area");
    check(!m.windowFlags().testFlag(Qt::WindowMaximizeButtonHint) &&
              m.windowFlags().testFlag(Qt::WindowMinimizeButtonHint),
          "one size per screen: the frame offers no maximise button");

    const QRect small(0, 0, 1024, 728);
    m.apply_adaptive_layout_for_area(small, /*force_resize=*/false);  // a new key fits at once
    check(m._adaptive_tier == 2 && m.size() == QSize(1120, 720), "tight: " + size_text(m.size()));
    // Wider than the area: aligned to its left edge; it fits in height, so it moves up just enough.
    check(m.frameGeometry().left() == 0 && m.frameGeometry().bottom() == small.bottom(),
          "aligned to the area's left edge, moved up just inside: " + std::to_string(m.frameGeometry().x()) + "," +
              std::to_string(m.frameGeometry().y()));
    // Back on the window's own screen: the passes that a move or resize runs at once, with the same
    // key and the window within its bounds, change nothing (only the forced pass 120 ms later does).
    m._apply_adaptive_layout(/*force_resize=*/true);
    m.resize(1200, 700);
    m.move(10, 5);
    check(m.size() == QSize(1200, 700) && m.pos() == QPoint(10, 5), "unforced, same key: left alone");
    return check.failures();
  });
}

TEST(AdaptiveLayout, TheForcedPassUndoesADragAndPullsTheFrameBackInside) {
  BRILVANE_IN_FULL_HD_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    m.show();
    const QRect area = m._current_available_geometry();
    const QSize target = adaptive_geometry(area, m.frameGeometry().height()).target;
    test::process_until(3000, [&] { return m.size() == target; });
    check(m.size() == target, "shown at the target size " + size_text(m.size()));
    m.resize(target + QSize(40, 30));  // the user drags it larger
    test::process_until(3000, [&] { return m.size() == target; });
    check(m.size() == target, "back to the target size after the drag " + size_text(m.size()));
    m.move(area.right() - 100, area.top() + 10);  // dragged mostly off the area
    test::process_until(3000, [&] { return area.contains(m.frameGeometry()) || m.frameGeometry().left() == area.left(); });
    check(m.frameGeometry().left() == std::max(area.left(), area.right() - m.frameGeometry().width() + 1),
          "moved back just inside");
    return check.failures();
  });
}

// Plays a window manager that will not give the window its target size: every time the window
// takes that size, it is given another one back.
class RefusingWindowManager : public QObject {
 public:
  RefusingWindowManager(QWidget& window, QSize refused, QSize granted)
      : window_(window), refused_(refused), granted_(granted) {
    window.installEventFilter(this);
  }
  int refusals = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize && window_.size() == refused_) {
      ++refusals;
      QMetaObject::invokeMethod(&window_, [this] { window_.resize(granted_); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QWidget& window_;
  QSize refused_;
  QSize granted_;
};

TEST(AdaptiveLayout, AWindowManagerThatRefusesTheFitIsNotAskedAgainAndAgain) {
  BRILVANE_IN_FULL_HD_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    const QSize target = adaptive_geometry(m._current_available_geometry(), 0).target;
    const QSize granted = target - QSize(20, 10);  // within the bounds: no overflow
    RefusingWindowManager manager(m, target, granted);
    m.show();
    test::process_for(1500);  // a dozen forced passes' time
    check(manager.refusals >= 1 && manager.refusals <= 2, "asked " + std::to_string(manager.refusals) + " times");
    check(m.size() == granted, "keeps what the window manager granted");
    return check.failures();
  });
}

TEST(AdaptiveLayout, TheScreenIsTheOneAtTheTopLeftCornerThenTheMostOverlappedThenTheFirst) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application";
  const std::string screens = R"({"screens": [
      {"name": "A", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
      {"name": "B", "x": 1920, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "dpr": 1}]})";
  EXPECT_EXIT(std::exit(with_offscreen_screens(screens, [](QApplication&) {
                test::ChildChecks check;
                test::TestWindow w;
                MainWindow& m = *w;  // never shown: nothing moves it back
                m.resize(1366, 768);
                m.move(1800, 100);  // the corner on A, most of the window on B
                check(m._current_available_geometry() == QRect(0, 0, 1920, 1080), "the corner's screen");
                m.move(1900, -700);  // corner and centre off every screen, the most of it over B
                check(m._current_available_geometry() == QRect(1920, 0, 2560, 1440), "the most overlapped screen");
                m.move(-5000, -5000);
                check(m._current_available_geometry() == QRect(0, 0, 1920, 1080), "no overlap: the first screen");
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brilvane
