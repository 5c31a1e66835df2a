// The debug console: where the panel goes (the worked placements) and how switching it drives the
// panel, its text, the toggle's caption and the window's setting.
#include "ui/support/debug_console.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// A status bar of 40 pixels along the bottom of a frame, inside its border.
QRect status_bar_of(const QRect& frame) { return QRect(frame.left() + 4, frame.bottom() - 43, frame.width() - 8, 40); }

TEST(DebugPanelGeometry, WidthFollowsTheWindowWithinItsBounds) {
  const QRect work(0, 0, 5000, 3000);
  const QRect frame(100, 100, 1000, 700);
  EXPECT_EQ(debug_panel_geometry(frame, 1000, work, 220, 0, status_bar_of(frame)).width(), 720);
  EXPECT_EQ(debug_panel_geometry(frame, 1300, work, 220, 0, status_bar_of(frame)).width(), 832);
  EXPECT_EQ(debug_panel_geometry(frame, 2000, work, 220, 0, status_bar_of(frame)).width(), 1200);
}

TEST(DebugPanelGeometry, HeightKeepsItsOwnValueAboveTheMinimum) {
  const QRect work(0, 0, 5000, 3000);
  const QRect frame(100, 100, 1000, 700);
  EXPECT_EQ(debug_panel_geometry(frame, 1000, work, 220, 500, status_bar_of(frame)).height(), 220);
  EXPECT_EQ(debug_panel_geometry(frame, 1000, work, 0, 0, status_bar_of(frame)).height(), 220);
  EXPECT_EQ(debug_panel_geometry(frame, 1000, work, 0, 300, status_bar_of(frame)).height(), 300);
  EXPECT_EQ(debug_panel_geometry(frame, 1000, work, 120, 0, status_bar_of(frame)).height(), 180);
}

TEST(DebugPanelGeometry, TheFirstPlaceThatFitsWins) {
  // Frame left 100, top 50, right 1465, bottom 817 on a 1920 x 1040 work area: only the lower
  // right corner fits, 8 pixels above the status bar (top 774: 774 - 8 - 220 = 546). A panel width
  // of 864 comes from a window width of 1350.
  const QRect frame(QPoint(100, 50), QPoint(1465, 817));
  EXPECT_EQ(debug_panel_geometry(frame, 1350, QRect(0, 0, 1920, 1040), 220, 0, status_bar_of(frame)),
            QRect(590, 546, 864, 220));
  // On a wide work area it goes right of the window, bottoms aligned.
  const QRect left_frame(QPoint(0, 50), QPoint(1365, 767));
  EXPECT_EQ(debug_panel_geometry(left_frame, 1350, QRect(0, 0, 2560, 1400), 220, 0, status_bar_of(left_frame)),
            QRect(1373, 547, 864, 220));
  // Left of the window when only that side has room.
  const QRect right_frame(QPoint(1000, 100), QPoint(1999, 800));
  EXPECT_EQ(debug_panel_geometry(right_frame, 1000, QRect(0, 0, 2000, 1000), 220, 0, status_bar_of(right_frame))
                .topLeft(),
            QPoint(272, 580));
  // Nothing fits on 800 x 600: pushed into the work area at its left edge.
  const QRect big(QPoint(0, 0), QPoint(1365, 767));
  const QRect pinned = debug_panel_geometry(big, 1350, QRect(0, 0, 800, 600), 220, 0, status_bar_of(big));
  EXPECT_EQ(pinned.x(), 0);
  EXPECT_EQ(pinned.y(), 380);
}

// The panel's whole frame, title bar and border included, leaves the status bar's buttons free:
// over a window that fills a 1366 x 768 screen above its task bar, below a window on a 1920 x 1080
// screen, and when no place fits.
TEST(DebugPanelGeometry, TheStatusBarStaysUncovered) {
  struct Case {
    const char* name;
    QRect frame, work, status_bar;
    QMargins panel_frame;
  };
  const Case cases[] = {
      {"window filling the work area, status bar 12 px above its bottom border",
       QRect(QPoint(0, 0), QPoint(1365, 737)), QRect(0, 0, 1366, 738), QRect(4, 690, 1358, 36), QMargins(4, 24, 4, 4)},
      {"not yet framed", QRect(QPoint(0, 0), QPoint(1365, 737)), QRect(0, 0, 1366, 738), QRect(4, 690, 1358, 36),
       QMargins()},
      {"below the window, title bar included", QRect(QPoint(0, 0), QPoint(1375, 796)), QRect(0, 0, 1920, 1054),
       QRect(5, 759, 1366, 33), QMargins(5, 24, 5, 5)},
      {"nothing fits", QRect(QPoint(0, 0), QPoint(1365, 767)), QRect(0, 0, 900, 760), QRect(4, 725, 1358, 36),
       QMargins(4, 24, 4, 4)},
  };
  for (const Case& c : cases) {
    const QRect panel = debug_panel_geometry(c.frame, c.frame.width(), c.work, 220, 0, c.status_bar, c.panel_frame);
    EXPECT_FALSE(panel.marginsAdded(c.panel_frame).intersects(c.status_bar)) << c.name;
    EXPECT_TRUE(c.work.contains(panel)) << c.name;
  }
}

TEST(DebugConsole, SwitchingDrivesPanelTextCaptionAndSetting) {
  BRILVANE_WIDGET_TEST([] {
    QWidget window;
    window.resize(1000, 700);
    QWidget status_bar(&window);
    status_bar.setFixedHeight(40);
    QDialog panel(&window, Qt::Tool);
    auto* text = new QTextEdit(&panel);
    (new QVBoxLayout(&panel))->addWidget(text);
    QPushButton toggle;
    QStringList lines{"one", "two"};
    std::vector<bool> changes;
    DebugConsole console({.state_changed = [&](bool on) { changes.push_back(on); },
                          .active_text = [] () -> const TextTable& { return _active_text("en-US"); },
                          .debug_lines = [&] { return lines; }},
                         false);
    console.set_widgets({&window, &panel, text, &toggle, &status_bar});
    window.show();

    console.layout();  // off: placed but not shown
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.width(), 720);

    console.toggle();
    EXPECT_TRUE(console.on());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(text->toPlainText(), "one\ntwo");
    EXPECT_EQ(toggle.text(), _active_text("en-US").text("debug_hide"));

    lines << "three";
    console.refresh();
    EXPECT_EQ(text->toPlainText(), "one\ntwo\nthree");
    EXPECT_EQ(text->verticalScrollBar()->value(), text->verticalScrollBar()->maximum());

    // Minimised, the window takes the panel along and the console stays on; restored, it brings
    // the panel back.
    window.showMinimized();
    console.layout();
    EXPECT_TRUE(console.on());
    EXPECT_FALSE(panel.isVisible());
    window.showNormal();
    console.layout();
    EXPECT_TRUE(panel.isVisible());

    console.on_panel_closed(0);  // the close button turns the console off
    EXPECT_FALSE(console.on());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(toggle.text(), _active_text("en-US").text("debug_show"));
    console.on_panel_closed(0);  // already off: nothing
    lines << "four";
    console.refresh();
    EXPECT_EQ(text->toPlainText(), "one\ntwo\nthree");
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  });
}

TEST(DebugConsole, WithoutWidgetsNothingHappens) {
  bool changed = false;
  DebugConsole console({.state_changed = [&](bool) { changed = true; }}, true);
  console.layout();
  console.refresh();
  console.set_visible(false);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(console.on());
}

}  // namespace
}  // namespace brilvane
