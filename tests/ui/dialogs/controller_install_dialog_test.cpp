// The install dialog against a controller with a simulated ambient controller on its bus.
#include "ui/dialogs/controller_install_dialog.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <string>

#include "app/command/install_mode.h"
#include "ui/dialogs/install_dialog_rig.h"
#include "ui/dialogs/install_positions.h"
#include "ui/dialogs/install_preview_widget.h"
#include "ui/dialogs/position_icon.h"
#include "ui/dialogs/position_icon_view.h"
#include "ui/offscreen_screen.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

using test::InstallDialogRig;

// A shown dialog that has entered install mode.
void enter(ControllerInstallDialog& dialog) {
  // Install mode is entered from the event loop, not by show(), so the wait is needed before a
  // test can rely on it.
  dialog.show();
  ASSERT_TRUE(test::process_until(20000, [&] { return dialog.entered(); }));
}

// Waits until no write runs, none is scheduled or pending and the layout shown counts as saved.
bool settled(ControllerInstallDialog& dialog) {
  // A failed write leaves the saved layout behind the shown one, so this runs into its time limit
  // and returns false instead of taking the failure for a finished save.
  return test::process_until(20000, [&] {
    return !dialog.save_in_progress() && !dialog.save_pending() && !dialog.auto_save_scheduled() &&
           dialog.last_saved_layout() == dialog._current_layout_tuple();
  });
}

// Collects each checked button instead of stopping at the first, so comparing with a one-element
// list also proves that no second button stayed checked.
std::vector<int> checked_positions(const ControllerInstallDialog& dialog) {
  std::vector<int> checked;
  for (const auto& [value, button] : dialog._position_buttons)
    if (button->isChecked()) checked.push_back(value);
  return checked;
}

TEST(ControllerInstallDialog, OpensWithTheControllersLayoutAndClosesWithoutWriting) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Light Strip Installation"));
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal) << "the tray stays usable while it is open";
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog.title_label->text(), QStringLiteral("Light Strip Three Sides"));
    EXPECT_EQ(dialog.version_label->text(), QStringLiteral("Version 1.2.3"));
    EXPECT_EQ(dialog._edge_buttons.at(3)->text(), QStringLiteral("Three"));
    EXPECT_EQ(dialog._edge_buttons.at(4)->text(), QStringLiteral("Four"));
    EXPECT_EQ(dialog.direction_label->text(), QStringLiteral("Installation direction"));
    EXPECT_EQ(dialog.preview->counts(), std::make_pair(31, 17));
    EXPECT_EQ(dialog.edge_count(), 3);
    EXPECT_EQ(dialog.install_position(), 8);
    EXPECT_TRUE(dialog._edge_buttons.at(3)->isChecked());
    EXPECT_FALSE(dialog._edge_buttons.at(4)->isChecked());
    EXPECT_EQ(checked_positions(dialog), std::vector<int>{8});
    // The pages are indexed by their place in the stack, not by edge count: 0 holds the four-edge
    // positions, 1 the three-edge ones.
    EXPECT_EQ(dialog.position_stack->currentIndex(), 1) << "the three-edge page";
    EXPECT_EQ(dialog.last_saved_layout(), dialog._current_layout_tuple()) << "the loaded layout counts as saved";
    EXPECT_FALSE(dialog.entered()) << "install mode waits for the dialog's own event loop";

    // The pages: 0-7 on a four-column page, 8 and 9 side by side on the second.
    ASSERT_EQ(dialog._position_buttons.size(), 10u);
    EXPECT_EQ(dialog.position_stack->count(), 2);
    EXPECT_EQ(dialog.position_stack->widget(0), dialog._position_pages.at(4));
    EXPECT_EQ(dialog.position_stack->widget(1), dialog._position_pages.at(3));
    // Row and column follow from the index within the page: value 6 has index 6 of four columns,
    // so row 1, column 2; value 9 has index 1 of two columns, so row 0, column 1.
    for (int value = 0; value <= 9; ++value) {
      QGridLayout* grid = dialog._position_grids.at(value <= 7 ? 4 : 3);
      const int index = value <= 7 ? value : value - 8;
      const int columns = value <= 7 ? 4 : 2;
      EXPECT_EQ(grid->itemAtPosition(index / columns, index % columns)->widget(), dialog._position_buttons.at(value));
      EXPECT_EQ(dialog._position_buttons.at(value)->size(), QSize(182, 138));
    }
    EXPECT_EQ(dialog._position_buttons.at(9)->toolTip(), QStringLiteral("三边 9 - 右上左"));

    enter(dialog);
    EXPECT_EQ(rig.ambient->power(), true) << "install mode switches the strip on";
    EXPECT_TRUE(dialog.status_label->text().isEmpty());
    dialog.close();
    // close() only begins the ending; install mode is left and closed() turns true while events
    // are processed.
    ASSERT_TRUE(test::process_until(20000, [&] { return dialog.closed(); }));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.entered());
    // A write session sends the enable command when it runs, so an empty list rules out a session
    // of any content, not just changed values.
    EXPECT_TRUE(rig.written(AMBIENT_CMD_CFG_ENABLE).empty()) << "nothing was written";
    EXPECT_FALSE(rig.install_mode_active()) << "the controller left install mode";
  });
}

// Brings widgets with different parents into one coordinate system so they can be compared.
// `ancestor` has to be a parent of `widget` at some level, as mapTo requires.
QRect rect_in(const QWidget& widget, const QWidget& ancestor) {
  return QRect(widget.mapTo(&ancestor, QPoint(0, 0)), widget.size());
}

TEST(ControllerInstallDialog, FitsTheScreenAndScrollsOnlyWhenItMust) {
  for (const QSize screen_size : {QSize(1920, 1080), QSize(1366, 768)}) {
    SCOPED_TRACE(screen_size.height());
    // Made in the parent process and kept until the child has ended: the child gets the screen
    // through platform() when its application starts, so each size needs a child of its own.
    const test::OffscreenScreen screen(screen_size);
    const auto body = [screen_size] {
      InstallDialogRig rig;
      ControllerInstallDialog dialog(*rig.c);
      dialog.show();
      QApplication::processEvents();
      const QRect available = dialog.screen()->availableGeometry();
      ASSERT_EQ(available.size(), screen_size);
      // Of the two sizes, 1080 counts as tall and 768 does not. On the low screen the minimum
      // height is the dialog's own height, so it cannot be made smaller still, and the rows scroll
      // instead.
      const bool tall = available.height() >= 1000;
      EXPECT_EQ(dialog.minimumWidth(), 860);
      EXPECT_EQ(dialog.minimumHeight(), tall ? 860 : dialog.height());
      EXPECT_LT(dialog.height(), available.height()) << "the window with its frame fits the screen";
      QWidget& content = *dialog.content_scroll->widget();
      const auto rows = std::vector<QWidget*>{dialog.title_label, dialog.preview, dialog._edge_buttons.at(3),
                                              dialog.direction_label, dialog.position_frame, dialog.status_label};
      // QRect::bottom() is top + height - 1, so rows that touch without overlapping still pass the
      // strict comparison.
      for (size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_LT(rect_in(*rows[i], content).bottom(), rect_in(*rows[i + 1], content).top())
            << "row " << i << " reaches into row " << i + 1;
      EXPECT_EQ(dialog.preview->height(), 455);
      EXPECT_EQ(dialog.position_frame->height(), 310);
      EXPECT_EQ(dialog.content_scroll->verticalScrollBar()->maximum() > 0, !tall) << "scrolls only when it must";
      if (!tall) {
        // The wheel over an LED count without the focus scrolls the dialog; with the focus it counts.
        QSpinBox& spin = *dialog.preview->h_spin;
        // One notch down: -120 in angle units. The event goes straight to the spin box, as if the
        // pointer were over it, whether or not it has the focus.
        const auto turn_wheel = [&spin] {
          const QPointF at(spin.width() / 2.0, spin.height() / 2.0);
          QWheelEvent wheel(at, spin.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                            Qt::NoScrollPhase, false);
          QApplication::sendEvent(&spin, &wheel);
        };
        QScrollBar& scroll_bar = *dialog.content_scroll->verticalScrollBar();
        turn_wheel();
        EXPECT_EQ(spin.value(), 31);
        EXPECT_GT(scroll_bar.value(), 0);
        // With the focus the same notch belongs to the count: 31 becomes 30 and the scroll bar
        // stays where the first notch left it.
        spin.setFocus();
        const int scrolled = scroll_bar.value();
        turn_wheel();
        EXPECT_EQ(spin.value(), 30);
        EXPECT_EQ(scroll_bar.value(), scrolled);
      }
      // On the low screen the status line may lie below the visible rows, so it is scrolled into
      // view before its place in the dialog is checked.
      dialog.content_scroll->ensureWidgetVisible(dialog.status_label);
      QApplication::processEvents();
      EXPECT_TRUE(dialog.rect().contains(rect_in(*dialog.status_label, dialog))) << "the status line can be reached";
      // The dialog paints opaquely, so its rows' margins show its own background.
      const QImage image = dialog.grab().toImage();
      // The tolerance is 0: both points, at the left edge and in the corner, must have exactly the
      // background colour.
      EXPECT_TRUE(test::pixel_near(image, 4, dialog.height() / 2, QColor(8, 13, 22), 0));
      EXPECT_TRUE(test::pixel_near(image, 4, 4, QColor(8, 13, 22), 0));
      dialog.close();
    };
    EXPECT_EXIT(std::exit(test::run_widget_child(body, screen.platform())), ::testing::ExitedWithCode(0), "");
  }
}

// A tick draws only the shown page's icons, and only the pictures: not their styled buttons. The
// hidden page's icons are drawn when it is shown.
TEST(ControllerInstallDialog, ATickRedrawsOnlyTheShownPagesIconPictures) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;  // three edges
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    // Phases in the order of positions_for_edge: two values for three edges (8 and 9), eight for
    // four edges (0 to 7).
    const auto icon_phases = [&dialog](int edge_count) {
      std::vector<double> phases;
      for (const int value : positions_for_edge(edge_count))
        phases.push_back(dialog._position_icon_views.at(value)->phase());
      return phases;
    };
    // Watching starts after install mode is entered, so the paints of the first showing are not
    // counted.
    test::PaintRecorder buttons, pictures;
    for (const int value : positions_for_edge(3)) {
      buttons.watch(*dialog._position_buttons.at(value));
      pictures.watch(*dialog._position_icon_views.at(value));
    }
    const std::vector<double> hidden = icon_phases(4);
    const double phase = dialog.icon_phase();
    // The breath takes 2.4 on this clock (1.2 is half of one), so 0.3 moves the phase by an
    // eighth. The clock then stands still, which lets the phases below be compared exactly.
    rig.c.fake_clock->advance(0.3);
    ASSERT_TRUE(test::process_until(20000, [&] { return dialog.icon_phase() != phase && pictures.count >= 2; }));
    EXPECT_EQ(icon_phases(3), std::vector<double>(2, dialog.icon_phase()));
    EXPECT_EQ(buttons.count, 0) << "a frame repaints the pictures, not the buttons under them";
    EXPECT_EQ(icon_phases(4), hidden) << "the hidden page is not drawn";

    // Checked straight after the click without processing events: changing the page has to bring
    // its icons to the current phase itself and not leave that to the next tick.
    dialog._edge_buttons.at(4)->click();
    EXPECT_EQ(icon_phases(4), std::vector<double>(8, dialog.icon_phase())) << "drawn as its page is shown";
    dialog.close();
  });
}

// The animated picture lies exactly over the button's own icon, in every state of the button.
TEST(ControllerInstallDialog, TheAnimatedPictureCoversTheButtonsIconExactly) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    dialog.show();
    QToolButton& button = *dialog._position_buttons.at(9);
    PositionIconView& picture = *dialog._position_icon_views.at(9);
    picture.show_frame(QStringLiteral("Front"), 0.0);  // the phase the button's icon was drawn at
    const QImage icon = position_icon_pixmap(3, 9, QStringLiteral("Front"), 0.0).toImage();
    // Grabbing the button renders its children too, so showing or hiding the picture gives the
    // same button with and without it.
    const auto grab = [&](bool picture_shown) {
      picture.setVisible(picture_shown);
      return button.grab().toImage();
    };
    // Two comparisons are needed. The first shows that the picture changes nothing when laid over
    // the button; the second ties the button's own pixels to the icon. The crop is converted first
    // because QImage treats images of different formats as unequal.
    const auto expect_covered = [&](const char* state) {
      const QImage plain = grab(false);
      EXPECT_TRUE(grab(true) == plain) << state;
      EXPECT_TRUE(plain.copy(picture.geometry()).convertToFormat(icon.format()) == icon)
          << state << ": the button draws its icon where the picture lies";
    };
    button.setChecked(false);
    expect_covered("unchecked");
    button.setChecked(true);
    expect_covered("checked");
    // setDown gives the pressed look without a click, so the checked state and the layout stay as
    // they are; it is taken back before the dialog closes.
    button.setDown(true);
    expect_covered("pressed");
    button.setDown(false);
    dialog.close();
  });
}

TEST(ControllerInstallDialog, TestPatternBreathesWhileTheOutputIsStopped) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    EXPECT_GE(rig.colour_reports(), 2u) << "a frame goes out as install mode is entered";
    rig.c.fake_clock->advance(1.2);  // half a breath: the pattern at full strength
    const LedFrame full = InstallMode::install_pattern_frame(1.0, 3);
    // The fake clock stays at half a breath while events run, so the phase holds at 0.5 and the
    // frame can be compared exactly.
    EXPECT_TRUE(test::process_until(20000, [&] { return rig.ambient->last_colour_frame() == full; }));
    EXPECT_TRUE(test::process_until(20000, [&] { return std::abs(dialog.icon_phase() - 0.5) < 1e-3; }));
    EXPECT_NEAR(dialog.preview->phase(), 0.5, 1e-3) << "preview and icons breathe in step with the strip";

    // Only the flag is set and no loop is started here, so reports arriving in this stretch could
    // not be put down to one.
    rig.c->running = true;  // the output loop carries the pattern itself
    // Lets a frame that was already on its way arrive before the count is taken.
    test::process_for(50);
    const size_t before = rig.colour_reports();
    test::process_for(300);
    EXPECT_EQ(rig.colour_reports(), before) << "no test frames from the dialog while the loop runs";
    rig.c->running = false;
    EXPECT_TRUE(test::process_until(20000, [&] { return rig.colour_reports() > before; }));
    dialog.close();
  });
}

TEST(ControllerInstallDialog, CountChangesAreWrittenOnceAfterTheLastChange) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    // 31 goes to 34 in three steps. Each click falls within the delay of the one before, so the
    // steps 32 and 33 are not sent.
    dialog.preview->h_plus_btn->click();
    dialog.preview->h_plus_btn->click();
    dialog.preview->h_plus_btn->click();
    EXPECT_TRUE(dialog.auto_save_scheduled());
    ASSERT_TRUE(settled(dialog));
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_H_COUNT), std::vector<int>{34}) << "one write after the burst";
    EXPECT_TRUE(rig.written(AMBIENT_CMD_CFG_V_COUNT).empty()) << "only changed values are sent";
    EXPECT_EQ(rig.c->get_ambient_controller_info()["horizontal_leds"], 34);
    EXPECT_EQ(dialog.last_saved_layout()->horizontal_leds, 34);
    EXPECT_TRUE(dialog.status_label->text().isEmpty());
    EXPECT_TRUE(rig.install_mode_active()) << "the pattern resumes after the write";

    dialog.preview->v_plus_btn->click();
    dialog.preview->v_minus_btn->click();  // undone before the timer fires
    ASSERT_TRUE(test::process_until(20000, [&] { return !dialog.auto_save_scheduled(); }));
    // Leaves time for a write that the expired timer might have started, so the empty list below
    // means that none came: 17 to 18 and back equals the saved layout.
    test::process_for(100);
    EXPECT_TRUE(rig.written(AMBIENT_CMD_CFG_V_COUNT).empty());
    // A session sends the enable command twice, so two entries stand for the one session that
    // wrote 34.
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_ENABLE).size(), 2u) << "a single configuration session so far";
    dialog.close();
  });
}

TEST(ControllerInstallDialog, EdgeAndPositionChoicesFollowTheTableAndAreWritten) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    // Position 8 belongs to the three-edge page and is not valid for four edges, so the choice
    // falls to the first position of the new page.
    dialog._edge_buttons.at(4)->click();
    EXPECT_EQ(dialog.edge_count(), 4);
    EXPECT_EQ(dialog.install_position(), 0) << "three to four edges moves to position 0";
    EXPECT_EQ(dialog.title_label->text(), QStringLiteral("Light Strip Four Sides"));
    EXPECT_EQ(dialog.position_stack->currentIndex(), 0);
    EXPECT_TRUE(dialog._edge_buttons.at(4)->isChecked());
    EXPECT_FALSE(dialog._edge_buttons.at(3)->isChecked());
    EXPECT_EQ(checked_positions(dialog), std::vector<int>{0});
    EXPECT_EQ(dialog.preview->edge_count(), 4);
    dialog._position_buttons.at(5)->click();
    EXPECT_EQ(checked_positions(dialog), std::vector<int>{5});
    EXPECT_EQ(dialog.preview->install_position(), 5);
    ASSERT_TRUE(settled(dialog));
    // Both clicks fall into one delayed write: edge count 4 and position 5 go out once each, and
    // the passing position 0 does not.
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_EDGE_COUNT), std::vector<int>{4});
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_INSTALL_POSITION), std::vector<int>{5});
    const Json info = rig.c->get_ambient_controller_info();
    EXPECT_EQ(info["edge_count"], 4);
    EXPECT_EQ(info["install_position"], 5);

    dialog._position_buttons.at(5)->click();  // the checked one: it stays, and nothing is scheduled
    EXPECT_EQ(checked_positions(dialog), std::vector<int>{5});
    EXPECT_FALSE(dialog.auto_save_scheduled());
    dialog._edge_buttons.at(3)->click();
    EXPECT_EQ(dialog.install_position(), 8);
    EXPECT_EQ(dialog.position_stack->currentIndex(), 1);
    EXPECT_EQ(checked_positions(dialog), std::vector<int>{8});
    EXPECT_TRUE(dialog.auto_save_scheduled());

    // An edge count out of range goes to the nearer of 3 and 4: 5 gives 4, and 0 gives 3. A change
    // of edges also moves a position that does not fit.
    dialog._set_edge(5);
    EXPECT_EQ(dialog.edge_count(), 4);
    dialog._set_position(9);
    EXPECT_EQ(dialog.install_position(), 0);
    dialog._set_edge(0);
    EXPECT_EQ(dialog.edge_count(), 3);
    dialog._set_position(3);
    EXPECT_EQ(dialog.install_position(), 8);
    // 9 is valid for three edges and is taken first, so the final 8 shows that an invalid position
    // falls back to the page's first one and does not leave the previous choice standing.
    dialog._set_position(9);
    dialog._set_position(12);
    EXPECT_EQ(dialog.install_position(), 8);

    // The phase is wrapped into the range from 0 up to but not including 1: 2.75 gives 0.75, 1.0
    // gives 0.0 and -0.25 gives 0.75, where a plain remainder would stay negative. Without an
    // argument the last phase is used again.
    dialog._refresh_position_icons(2.75);
    EXPECT_DOUBLE_EQ(dialog.icon_phase(), 0.75);
    dialog._refresh_position_icons();
    EXPECT_DOUBLE_EQ(dialog.icon_phase(), 0.75);
    dialog._refresh_position_icons(1.0);
    EXPECT_DOUBLE_EQ(dialog.icon_phase(), 0.0);
    dialog._refresh_position_icons(-0.25);
    EXPECT_DOUBLE_EQ(dialog.icon_phase(), 0.75);
    dialog.close();
  });
}

TEST(ControllerInstallDialog, RecordsAreAppliedWithoutWriting) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    // Each field is made valid on its own: a count of 0 is not taken and 31 stays, 300 is cut to
    // 255, and position 9 does not fit four edges and becomes 0. The record carries no version, so
    // the label says unknown.
    dialog._load_info(Json{{"horizontal_leds", 0}, {"vertical_leds", 300}, {"edge_count", 4}, {"install_position", 9}});
    EXPECT_EQ(dialog.preview->counts(), std::make_pair(31, 255));
    EXPECT_EQ(dialog.edge_count(), 4);
    EXPECT_EQ(dialog.install_position(), 0);
    EXPECT_EQ(dialog.version_label->text(), QStringLiteral("Version unknown"));
    EXPECT_FALSE(dialog.auto_save_scheduled()) << "applying a record schedules nothing";
    EXPECT_EQ(dialog.last_saved_layout(), dialog._current_layout_tuple());

    // The count is text, so the load throws part way. Changes made while a record is loading
    // schedule no write, so a loading state left set would silence the click that follows.
    EXPECT_THROW(dialog._load_info(Json{{"horizontal_leds", "many"}}), std::invalid_argument);
    dialog.preview->h_plus_btn->click();
    EXPECT_TRUE(dialog.auto_save_scheduled()) << "the failed load left no loading state behind";
    dialog.close();
  });
}

TEST(ControllerInstallDialog, LockedLayoutStillWritesThePosition) {
  BRILVANE_WIDGET_TEST([] {
    auto c = testing::make_test_controller();
    AppControllerTestPeer peer(*c);
    testing::SimulatedRoutes routes;
    auto ambient = routes.ambient_controller("/dev/amb");
    Device device = testing::make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1);
    // The layout is fixed by the device's metadata: the controls for edges and counts are
    // disabled, while the position can still be chosen.
    device.metadata = Json{{"allow_user_layout", false}, {"horizontal_leds", 30}, {"vertical_leds", 16}};
    peer.set_primary_route(routes.open(*ambient), device);

    ControllerInstallDialog dialog(*c);
    for (const auto& [edge, button] : dialog._edge_buttons) EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(dialog.preview->h_spin->isEnabled());
    EXPECT_FALSE(dialog.preview->v_plus_btn->isEnabled());
    EXPECT_TRUE(dialog._position_buttons.at(9)->isEnabled());
    // The flag travels with the layout, so the write itself knows to leave the counts out and does
    // not rely on the disabled controls.
    EXPECT_FALSE(dialog._current_layout_tuple().write_layout_counts);
    enter(dialog);
    dialog._position_buttons.at(9)->click();
    ASSERT_TRUE(settled(dialog));
    // Reads the raw requests because this test builds its own controller without the rig.
    // payload.at(0) throws on a request without a payload instead of reading past its end.
    std::vector<int> positions, counts;
    for (const AmbientMessage& request : ambient->requests()) {
      if (request.command == AMBIENT_CMD_CFG_INSTALL_POSITION) positions.push_back(request.payload.at(0));
      if (request.command == AMBIENT_CMD_CFG_H_COUNT || request.command == AMBIENT_CMD_CFG_V_COUNT)
        counts.push_back(request.payload.at(0));
    }
    EXPECT_EQ(positions, std::vector<int>{9});
    EXPECT_TRUE(counts.empty()) << "the controller keeps its own counts";
    dialog.close();
  });
}

TEST(ControllerInstallDialog, TakeOverFailureIsShownAndNothingIsWritten) {
  BRILVANE_WIDGET_TEST([] {
    // Without a controller to take over, the dialog still opens but stays out of install mode. The
    // counts can be changed on screen, yet nothing is scheduled and closing has nothing to wait
    // for.
    auto c = testing::make_test_controller();  // no ambient controller routed
    ControllerInstallDialog dialog(*c);
    dialog.show();
    ASSERT_TRUE(test::process_until(20000, [&] { return !dialog.status_label->text().isEmpty(); }));
    EXPECT_EQ(dialog.status_label->text(),
              QStringLiteral("Failed to take over test output: ambient controller not connected"));
    EXPECT_FALSE(dialog.entered());
    EXPECT_EQ(dialog.version_label->text(), QStringLiteral("Version unknown"));
    // No fake clock is advanced here, so the phase can change only if the dialog keeps time by
    // itself.
    const double phase = dialog.icon_phase();
    EXPECT_TRUE(test::process_until(20000, [&] { return dialog.icon_phase() != phase; }))
        << "it breathes on its own clock";
    dialog.preview->h_plus_btn->click();
    EXPECT_FALSE(dialog.auto_save_scheduled());
    // closed() is checked without running the event loop: with no write and no install mode to
    // leave, the ending completes within close().
    dialog.close();
    EXPECT_TRUE(dialog.closed()) << "nothing to write: the dialog ends at once";
    EXPECT_EQ(dialog.status_label->text(),
              QStringLiteral("Failed to take over test output: ambient controller not connected"));
  });
}

TEST(ControllerInstallDialog, FailedWriteIsShownUntilTheNextChange) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    // The simulated controller answers the horizontal count with status 0x01, so that one command
    // fails and the dialog shows the command and status of the answer.
    rig.ambient->set_config_status(AMBIENT_CMD_CFG_H_COUNT, 0x01);
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    dialog.preview->h_plus_btn->click();
    ASSERT_TRUE(test::process_until(20000, [&] { return !dialog.status_label->text().isEmpty(); }));
    EXPECT_EQ(dialog.status_label->text(), QStringLiteral("Write failed: cmd=0x83 status=0x01"));
    EXPECT_NE(dialog.last_saved_layout(), dialog._current_layout_tuple()) << "the failed layout is still unsaved";
    EXPECT_FALSE(dialog.save_in_progress());
    EXPECT_FALSE(dialog.busy_indicator->isVisible());
    EXPECT_TRUE(rig.install_mode_active()) << "the pattern resumes after a failure too";

    dialog.preview->v_plus_btn->click();
    EXPECT_TRUE(dialog.status_label->text().isEmpty()) << "the next change clears the failure";
    // Set before events run again, so the delayed write of the new change already meets a
    // controller that accepts the count.
    rig.ambient->set_config_status(AMBIENT_CMD_CFG_H_COUNT, 0x00);
    ASSERT_TRUE(settled(dialog));
    // One later change brings both values across. The saved layout was not moved on by the
    // failure, so the difference still holds the horizontal count, 32, along with the new vertical
    // count, 18.
    EXPECT_EQ(rig.c->get_ambient_controller_info()["horizontal_leds"], 32);
    EXPECT_EQ(rig.c->get_ambient_controller_info()["vertical_leds"], 18);
    dialog.close();
  });
}

TEST(ControllerInstallDialog, SlowWritesRunOffTheGuiThreadInOrder) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    {
      // While the test holds the control lock, a write waits as it would for a silent controller.
      auto held = rig.peer.hold_control_lock();
      // The write starts in the background and blocks on the lock held by this scope, so
      // everything up to the closing brace happens while it is running.
      dialog.preview->h_plus_btn->click();
      ASSERT_TRUE(test::process_until(20000, [&] { return dialog.save_in_progress(); }));
      EXPECT_TRUE(dialog.busy_indicator->isVisible());
      EXPECT_EQ(dialog.cursor().shape(), Qt::BusyCursor);
      // These two clicks take the count to 34. Their delay runs out while the first write is
      // blocked, so the layout is marked as pending and no second write is started beside it.
      dialog.preview->h_plus_btn->click();
      dialog.preview->h_plus_btn->click();
      ASSERT_TRUE(test::process_until(20000, [&] { return dialog.save_pending(); }))
          << "a second write waits for the first";
      const double phase = dialog.icon_phase();
      rig.c.fake_clock->advance(0.6);
      EXPECT_TRUE(test::process_until(20000, [&] { return dialog.icon_phase() != phase; }))
          << "the window stays live meanwhile";
      EXPECT_TRUE(rig.written(AMBIENT_CMD_CFG_H_COUNT).empty());
    }
    ASSERT_TRUE(settled(dialog));
    // 33 is missing because the pending write takes the layout shown when its turn comes, not one
    // entry for each click.
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_H_COUNT), (std::vector<int>{32, 34})) << "both writes, in order";
    EXPECT_EQ(dialog.preview->counts().first, 34) << "the later change was kept while the first write ran";
    EXPECT_FALSE(dialog.busy_indicator->isVisible());
    EXPECT_NE(dialog.cursor().shape(), Qt::BusyCursor);
    dialog.close();
  });
}

TEST(ControllerInstallDialog, ChangeUndoneWhileAWriteRunsIsWrittenAfterIt) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    {
      auto held = rig.peer.hold_control_lock();
      dialog.preview->h_plus_btn->click();
      ASSERT_TRUE(test::process_until(20000, [&] { return dialog.save_in_progress(); }));
      // The shown layout equals the last saved one again, since the running write has not been
      // counted yet, so no timer is started. The comparison has to be made again when that write
      // ends: it saved 32 while 31 is shown, and 31 must follow.
      dialog.preview->h_minus_btn->click();  // back to the layout saved before the write
      EXPECT_FALSE(dialog.auto_save_scheduled());
    }
    ASSERT_TRUE(settled(dialog));
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_H_COUNT), (std::vector<int>{32, 31})) << "the controller ends as shown";
    dialog.close();
  });
}

TEST(ControllerInstallDialog, EscapeWritesATypedCountBeforeLeavingInstallMode) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    dialog.preview->h_spin->setFocus();
    // Selects the old 31 so that the typed digits replace it; otherwise they would be added to it.
    dialog.preview->h_spin->selectAll();
    test::type_digits(*dialog.preview->h_spin, QStringLiteral("44"));
    // Typing alone does not change the layout, so no delayed write is under way. Closing has to
    // take over the text in the field first, then write, then leave install mode; in another order
    // 44 would be lost.
    EXPECT_EQ(dialog.preview->counts().first, 31) << "not yet entered";
    test::send_key(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::process_until(20000, [&] { return dialog.closed(); }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_H_COUNT), std::vector<int>{44});
    EXPECT_EQ(rig.c->get_ambient_controller_info()["horizontal_leds"], 44);
    EXPECT_FALSE(rig.install_mode_active());
  });
}

TEST(ControllerInstallDialog, CloseWaitsForTheRunningWriteThenWritesTheLastLayout) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    {
      auto held = rig.peer.hold_control_lock();
      dialog.preview->v_plus_btn->click();
      ASSERT_TRUE(test::process_until(20000, [&] { return dialog.save_in_progress(); }));
      dialog.preview->v_plus_btn->click();
      // At this point 18 is being written and 19 exists only on screen. Closing has to wait for
      // the first write and then send the second before install mode is left.
      dialog.reject();
      test::process_for(100);
      EXPECT_FALSE(dialog.closed()) << "the dialog waits for the write";
      EXPECT_TRUE(dialog.isVisible());
      // The window is still visible but its animation has already stopped: the ending has begun
      // even though it cannot finish until the lock is released.
      EXPECT_FALSE(dialog.animating());
    }
    ASSERT_TRUE(test::process_until(20000, [&] { return dialog.closed(); }));
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_V_COUNT), (std::vector<int>{18, 19}));
    EXPECT_FALSE(rig.install_mode_active());
  });
}

TEST(ControllerInstallDialog, DroppedWithoutClosingStillHandsTheStripBack) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    {
      ControllerInstallDialog dialog(*rig.c);
      enter(dialog);
      // The scope ends with no close() or reject(), so the destructor alone has to take the
      // controller out of install mode.
      EXPECT_TRUE(rig.install_mode_active());
    }
    EXPECT_FALSE(rig.install_mode_active());
  });
}

TEST(ControllerInstallDialog, FailedLastWriteIsReported) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    rig.ambient->set_config_status(AMBIENT_CMD_CFG_H_COUNT, 0x01);
    ControllerInstallDialog dialog(*rig.c);
    enter(dialog);
    // Has to be in place before close(), because the failure is reported in a message box. The
    // status line cannot carry it, as it disappears with the dialog.
    test::MessageBoxCatcher reported;
    // Closed straight after the click, before the delay has run out, so it is the close that
    // performs this write and meets the failure.
    dialog.preview->h_plus_btn->click();
    dialog.close();
    ASSERT_TRUE(test::process_until(20000, [&] { return dialog.closed(); }));
    EXPECT_EQ(reported.text, QStringLiteral("Write failed: cmd=0x83 status=0x01"));
    EXPECT_FALSE(rig.install_mode_active()) << "the controller leaves install mode all the same";
  });
}

TEST(ControllerInstallDialog, WindowMovesPauseTheAnimation) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    // Two clocks are kept apart: this one measures the pause after a window move, the rig's one
    // drives the controller's phase. Advancing one without the other shows which of them an effect
    // depends on.
    auto dialog_clock = std::make_shared<testing::FakeClock>(50.0);
    ControllerInstallDialog dialog(*rig.c, nullptr, nullptr, dialog_clock);
    enter(dialog);
    dialog_clock->advance(1.0);  // past any pause from the window's first placement
    dialog._tick();
    const double before = dialog.icon_phase();
    EXPECT_NEAR(before, rig.c->install_mode_phase(), 1e-3);
    // A quarter of a breath passes on the controller's clock. Without the pause the next tick
    // would show it, so an unchanged phase proves that the move froze the picture.
    rig.c.fake_clock->advance(0.6);
    dialog.move(dialog.pos() + QPoint(30, 20));
    QApplication::processEvents();
    dialog._tick();
    EXPECT_EQ(dialog.icon_phase(), before) << "frozen right after a move";
    // Enough to end the pause. The picture then jumps to the controller's present phase instead of
    // carrying on from where it froze, which keeps it in step with the strip.
    dialog_clock->advance(0.2);
    dialog._tick();
    EXPECT_NEAR(dialog.icon_phase(), rig.c->install_mode_phase(), 1e-3) << "on again at the current phase";
    dialog.close();
  });
}

TEST(ControllerInstallDialog, TextsComeFromTheGivenTable) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    ControllerInstallDialog chinese(*rig.c, nullptr, &I18N().at("zh-CN"));
    EXPECT_EQ(chinese.title_label->text(), QStringLiteral("灯带三边"));
    EXPECT_EQ(chinese.version_label->text(), QStringLiteral("版本 1.2.3"));
    EXPECT_EQ(chinese.preview->install_help_lines().size(), 3);
    TextTable partial = I18N().at("en-US");
    // Rebuilds the English table without one entry. The button then shows the longer "Three
    // sides", which also serves to check how its width grows; with an empty table the built-in
    // short words are used.
    partial = TextTable([&] {
      auto entries = partial.entries();
      entries.erase("install_edge_three");
      return entries;
    }());
    ControllerInstallDialog lacking(*rig.c, nullptr, &partial);
    EXPECT_EQ(lacking._edge_buttons.at(3)->text(), QStringLiteral("Three sides"));
    EXPECT_GE(lacking._edge_buttons.at(3)->width(), lacking._edge_buttons.at(3)->sizeHint().width())
        << "a long word widens the button rather than losing its ends";
    // The widths are shared, so one long word widens the other button as well.
    EXPECT_EQ(lacking._edge_buttons.at(4)->width(), lacking._edge_buttons.at(3)->width()) << "both alike";
    EXPECT_EQ(chinese._edge_buttons.at(3)->width(), 90) << "short words keep the usual width";
    const TextTable empty;
    ControllerInstallDialog fallback(*rig.c, nullptr, &empty);
    EXPECT_EQ(fallback._edge_buttons.at(4)->text(), QStringLiteral("Four"));
    for (ControllerInstallDialog* dialog : {&chinese, &lacking, &fallback}) dialog->close();
  });
}

TEST(ControllerInstallDialog, OpeningWarnsWhenTheControllerIsMissing) {
  BRILVANE_WIDGET_TEST([] {
    auto c = testing::make_test_controller();
    test::MessageBoxCatcher warning;
    QPointer<ControllerInstallDialog> kept;
    // Returns false and shows the warning instead of a dialog when no controller is connected.
    EXPECT_FALSE(run_controller_install_dialog(*c, I18N().at("en-US"), nullptr, kept));
    EXPECT_EQ(warning.title, QStringLiteral("Light Strip Installation"));
    EXPECT_EQ(warning.text, QStringLiteral("Monitor lightstrip controller is not connected."));
  });
}

TEST(ControllerInstallDialog, OpeningRunsTheDialogToItsEnd) {
  BRILVANE_WIDGET_TEST([] {
    InstallDialogRig rig;
    bool was_entered = false;
    QTimer closer;
    // The call below blocks until the dialog ends, so a repeating timer has to act from inside its
    // loop. It waits for entered(), as a dialog closed earlier would not show that install mode is
    // left again.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<ControllerInstallDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr && dialog->entered()) {
        was_entered = true;
        dialog->close();
      }
    });
    closer.start(20);
    QPointer<ControllerInstallDialog> kept;
    EXPECT_TRUE(run_controller_install_dialog(*rig.c, I18N().at("en-US"), nullptr, kept));
    EXPECT_TRUE(was_entered);
    EXPECT_FALSE(rig.install_mode_active());
    EXPECT_TRUE(kept.isNull()) << "without a parent the dialog lasts one opening";
  });
}

// The window keeps one dialog, and each opening finds it as a new one would be: the controller's
// layout as it is now (it changed between the openings), install mode entered again, nothing of
// the last opening left (its close, its scrolled rows, its typed count, its focus), and its close
// hands the strip back again; another language makes another dialog.
TEST(ControllerInstallDialog, EachOpeningOfTheKeptDialogStartsAfresh) {
  const test::OffscreenScreen low_screen(QSize(1366, 768));  // the rows scroll
  const auto body = [] {
    InstallDialogRig rig;
    QWidget window;
    window.show();
    QPointer<ControllerInstallDialog> kept;
    // Runs one opening; `while_open` acts once the dialog has entered install mode, and closes it.
    const auto open = [&](const TextTable& text, const std::function<void(ControllerInstallDialog&)>& while_open) {
      // The timer keeps firing, also if `while_open` runs the event loop itself. Setting this
      // before the callback keeps the actions to one run for each opening.
      bool acted = false;
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ControllerInstallDialog*>(QApplication::activeModalWidget());
        if (acted || dialog == nullptr || !dialog->entered()) return;
        acted = true;
        while_open(*dialog);
        dialog->close();
      });
      poll.start(20);
      EXPECT_TRUE(run_controller_install_dialog(*rig.c, text, &window, kept));
      EXPECT_TRUE(acted);
      EXPECT_FALSE(rig.install_mode_active()) << "the controller left install mode";
    };
    const TextTable& english = I18N().at("en-US");

    QPointer<ControllerInstallDialog> first;
    QSize first_size;
    open(english, [&](ControllerInstallDialog& dialog) {
      first = &dialog;
      first_size = dialog.size();
      EXPECT_EQ(dialog.content_scroll->verticalScrollBar()->value(), 0);
      // Leaves three traces for the next opening to clear: a changed edge count, rows scrolled to
      // the bottom and the focus in a count field.
      dialog._edge_buttons.at(4)->click();
      dialog.content_scroll->verticalScrollBar()->setValue(dialog.content_scroll->verticalScrollBar()->maximum());
      dialog.preview->h_spin->setFocus();
    });
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_EDGE_COUNT).back(), 4) << "the close wrote the last layout";
    // Another program changes the controller's layout while the dialog is closed.
    rig.c->write_install_layout(install_layout_request(
        {.horizontal_leds = 40, .vertical_leds = 20, .edge_count = 3, .install_position = 9}));
    // Taken after the outside change has been written, so a higher count later on can come only
    // from the openings that follow.
    const size_t writes = rig.ambient->requests().size();

    open(english, [&](ControllerInstallDialog& dialog) {
      EXPECT_EQ(&dialog, first.data()) << "the dialog of the first opening";
      EXPECT_EQ(dialog.preview->counts(), std::make_pair(40, 20));
      EXPECT_EQ(dialog.edge_count(), 3);
      // 9 is valid for three edges but differs from 8, the position the dialog falls back to, so
      // it shows that the controller's present value was read.
      EXPECT_EQ(dialog.install_position(), 9);
      EXPECT_EQ(checked_positions(dialog), std::vector<int>{9});
      EXPECT_EQ(dialog.last_saved_layout(), dialog._current_layout_tuple()) << "the layout shown counts as saved";
      EXPECT_FALSE(dialog.closed());
      EXPECT_TRUE(dialog.animating());
      EXPECT_EQ(dialog.content_scroll->verticalScrollBar()->value(), 0) << "the rows start at the top";
      EXPECT_EQ(dialog.size(), first_size);
      EXPECT_FALSE(dialog.preview->h_spin->hasFocus()) << "the focus of the last opening";
      // A count typed and not entered is written by the close, as in a new dialog.
      dialog.preview->h_spin->setFocus();
      dialog.preview->h_spin->selectAll();
      // The digits are left uncommitted; the polling timer closes the dialog as soon as this
      // callback returns.
      test::type_digits(*dialog.preview->h_spin, QStringLiteral("45"));
    });
    // back() on an empty vector is undefined, so the test stops here if no count was written.
    ASSERT_FALSE(rig.written(AMBIENT_CMD_CFG_H_COUNT).empty());
    EXPECT_EQ(rig.written(AMBIENT_CMD_CFG_H_COUNT).back(), 45);
    EXPECT_GT(rig.ambient->requests().size(), writes);

    open(I18N().at("de-DE"), [&](ControllerInstallDialog& dialog) {
      EXPECT_TRUE(first.isNull()) << "another dialog: the English one is gone";
      EXPECT_EQ(dialog.windowTitle(), I18N().at("de-DE").text("install_settings_title"));
      // 45 comes from the count typed in the second opening and 20 from the outside change, so the
      // new dialog also starts from what the controller holds now.
      EXPECT_EQ(dialog.preview->counts(), std::make_pair(45, 20));
    });
    EXPECT_TRUE(kept && kept->parentWidget() == &window) << "the window keeps the German one";
  };
  // The body runs in a child process on the low screen, and its checks reach this test only
  // through the exit code, where 0 means that they passed.
  EXPECT_EXIT(std::exit(test::run_widget_child(body, low_screen.platform())), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brilvane
