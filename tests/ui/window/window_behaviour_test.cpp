// The window's behaviour on Qt's offscreen platform: the UI timers follow visibility, the stream
// queue is drained also while the window is hidden, the status tick, closing (to the tray,
// minimised, or the shutdown once, also from the tray's exit) and the PC data-channel trigger.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <deque>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QWindow>

#include "support/simulated_routes.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/startup/tray_icon.h"
#include "ui/widgets/fit_text_label.h"
#include "ui/window/pc_data_channel.h"
#include "ui/window/window_fixture.h"

namespace brilvane {
namespace {

// Matches by substring, so a time stamp or other prefix on the stored line does not matter. An
// empty log gives false.
bool any_line(const std::deque<QString>& lines, const QString& text) {
  for (const QString& line : lines)
    if (line.contains(text)) return true;
  return false;
}

// A close as the window system delivers it (the title bar's button, Alt+F4): a close event sent to
// the native window reaches the widget as a spontaneous one.
void close_by_user(QWidget& window) {
  // windowHandle() is null until the widget has a native window, so the window must have been
  // shown before this is called. sendEvent delivers at once: when this returns, the close has been
  // handled and its effects can be checked without running the event loop.
  QCloseEvent close;
  QCoreApplication::sendEvent(window.windowHandle(), &close);
}

// Walks one window through never shown, shown, minimised, restored, hidden and shown again. The
// stream queue changes hands on the way: the drain timer is active while the status tick is
// stopped, and inactive once the tick runs.
TEST(WindowTimers, RunOnlyWhileVisibleAndNotMinimised) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    MainWindow& m = *w;
    // Running and stopped are two separate conditions, not each other's negation: with one timer
    // active and the other not, both give false, so a half-applied sync fails whichever check
    // comes next.
    const auto ui_timers_running = [&m] { return m._status_timer->isActive() && m._scene_timer->isActive(); };
    const auto ui_timers_stopped = [&m] { return !m._status_timer->isActive() && !m._scene_timer->isActive(); };
    check(ui_timers_stopped(), "never shown: stopped");
    check(m._stream_drain_timer->isActive(), "never shown: the queue is drained in the background");
    m.show();
    check(ui_timers_running() && !m._stream_drain_timer->isActive(), "shown: the status tick drains");
    // Starting an active QTimer again stops it and registers it anew under another id. An
    // unchanged id therefore shows that the timer kept its current interval, which isActive()
    // alone could not tell.
    const int status_id = m._status_timer->timerId();
    const int scene_id = m._scene_timer->timerId();
    m._sync_ui_timers();
    m._sync_ui_timers();
    check(m._status_timer->timerId() == status_id && m._scene_timer->timerId() == scene_id,
          "a repeated sync keeps the running timers (not restarted)");
    m.showMinimized();
    // Minimising and restoring are given 50 ms of event handling before the check, while the
    // effects of show() and hide() are expected as soon as the call returns.
    test::process_for(50);
    check(ui_timers_stopped() && m._stream_drain_timer->isActive(), "minimised: stopped");
    m.showNormal();
    test::process_for(50);
    check(ui_timers_running(), "restored: running again");
    m.hide();
    check(ui_timers_stopped() && m._stream_drain_timer->isActive(), "hidden: stopped");
    m.show();
    check(ui_timers_running(), "shown again: running");
    // Other kinds of change leave the timers alone.
    const int shown_id = m._status_timer->timerId();
    QEvent style_change(QEvent::StyleChange);
    QCoreApplication::sendEvent(&m, &style_change);
    check(m._status_timer->timerId() == shown_id && ui_timers_running(), "style change");
    return check.failures();
  });
}

TEST(WindowTimers, QueuedLinesReachTheDebugLinesWhileTheWindowIsHidden) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    w->show();
    w->hide();
    // The count is taken after hide(), so ticks that ran while the window was visible do not
    // matter. If it is unchanged at the end, the line can't have been moved by the status tick.
    const size_t ticks = w.count("_refresh_status_bar");
    w->_support_logs->enqueue_stream_line("[trace] from a worker thread");
    // The result of the wait is not used. It ends early when the line arrives, and after 3 s
    // otherwise; the check that follows then turns a timeout into a reported failure.
    test::process_until(3000, [&w] { return any_line(w->_support_logs->debug_lines(), "[trace] from a worker thread"); });
    check(any_line(w->_support_logs->debug_lines(), "[trace] from a worker thread"), "drained while hidden");
    check(w.count("_refresh_status_bar") == ticks, "without a status tick");
    return check.failures();
  });
}

// The first show sets both flags and arms a delayed release of the notices. Hiding and showing
// again must not arm it a second time.
TEST(WindowTimers, ShowsReleaseTheStartupNoticesOnceAndConnectTheScreenOnce) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    w->show();
    check(w->_screen_change_connected && w->_startup_notice_timer_armed, "first show connects and arms");
    test::process_until(3000, [&w] { return w.count("_flush_startup_notices") == 1; });
    w->hide();
    w->show();
    // That something does not happen can't be waited for with a condition, so the loop runs for a
    // fixed 1200 ms to give a second release the chance to be counted.
    test::process_for(1200);
    check(w.count("_flush_startup_notices") == 1, "released once");
    return check.failures();
  });
}

TEST(StatusBar, TheTickScrollsTheLogAndWritesTheSummaryAndTheCards) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"language", "en-US"}, {"ui", {{"control_all_default", false}}}}});
    MainWindow& m = *w;
    // A new window is handed the refusals the process told before (an earlier test's, in a shared
    // process): logged first, they leave this test's line the newest.
    QCoreApplication::processEvents();
    m._support_logs->enqueue_stream_line("[stdout] queued before the tick");
    m._log("Power ON");  // "[hh:mm:ss] Power ON"
    // Emptied beforehand, so that the "Off" expected further down must have been written after
    // this point and is not left over from the window's construction.
    m._device_cards.at("monitor_strip").status->clear();
    m.show();
    test::process_until(3000, [&w] { return w.count("_refresh_status_bar") >= 1; });
    check(any_line(m._support_logs->debug_lines(), "queued before the tick"), "the queue is drained by the tick");
    // One step from offset 0 drops the leading bracket: "[12:00:01] Power ON" starts as "12:00:01]
    // Power ON". A few extra ticks do no harm, since with 19 characters and a gap of 4 the bracket
    // is in front again only after 23 ticks.
    const QString marquee = m.status_log->text();
    check(marquee.contains("Power ON") && !marquee.startsWith("["), "scrolled by one from the start: " +
                                                                       marquee.toStdString());
    // Only the two ends of the summary are compared. The capture and HID parts between them are
    // left open, so the test does not depend on which back-end is reported.
    const std::string summary = m.status_summary->text().toStdString();
    check(summary.starts_with("FPS  0.0   State: Stopped   Mode: Screen   Capture: ") &&
              summary.ends_with("OpenRGB: Off"),
          "summary: " + summary);
    check(m._device_cards.at("monitor_strip").status->text() == "Off", "cards refreshed by the tick");
    m.btn_control_all->setChecked(true);
    m._main_mode = "music";
    // Counted after both changes, so the wait below ends on a tick that has seen control-all on
    // and the main mode set to music.
    const size_t ticks = w.count("_refresh_status_bar");
    test::process_until(3000, [&w, ticks] { return w.count("_refresh_status_bar") > ticks; });
    check(m.status_summary->text().contains("Mode: ALL-Music"), "control-all shows the main mode");
    return check.failures();
  });
}

// Going to the tray is no shutdown: the window hides and its timers stop, but the controller keeps
// running and the settings are not saved.
TEST(CloseBehaviour, AUserCloseGoesToTheTrayAndTheOutputGoesOn) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    m.set_tray_mode_enabled(true);
    m.show();
    m.power_btn->setChecked(true);
    test::process_until(5000, [&w] { return w.controller().running.load(); });
    check(w.controller().running, "output on");
    close_by_user(m);
    check(!m.isVisible() && !m._status_timer->isActive(), "hidden to the tray, its timers stopped");
    // Index 0 is the newest log line. The emptiness check must come first, as it keeps the index
    // valid, and endsWith leaves the time stamp in front out of the comparison.
    check(!m._support_logs->logs().empty() && m._support_logs->logs()[0].endsWith("Close action -> hidden to tray"), "logged");
    check(w.controller().running && w.count("shutdown: settings save") == 0, "nothing saved, the output goes on");
    // The group_modes key serves as the mark of a shutdown save: the tests that do shut down find
    // it in the stored document. A document without a "ui" object counts as unwritten too.
    const Json stored = w.saved_settings();
    check(!stored.contains("ui") || !stored["ui"].contains("group_modes"), "the document was not written");
    m.close();
    return check.failures();
  });
}

// Tray mode is not enabled here, which is the only difference in set-up that decides between
// minimising and hiding.
TEST(CloseBehaviour, WithoutATrayAUserCloseMinimises) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w;
    w->show();
    close_by_user(*w);
    // Qt counts a minimised window as visible, so both conditions together tell this outcome from
    // hiding to the tray.
    check(w->isVisible() && w->isMinimized(), "minimised");
    check(!w->_support_logs->logs().empty() && w->_support_logs->logs()[0].endsWith("Close action -> minimized"), "logged");
    check(w.count("shutdown: settings save") == 0, "no shutdown");
    return check.failures();
  });
}

// Tray mode is enabled as well, so this also shows that the switched-off option takes precedence
// over the tray.
TEST(CloseBehaviour, WithTheOptionOffAUserCloseShutsDownOnceAndQuits) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"ui", {{"close_to_minimize", false}}}}, .steady_clock = true});
    MainWindow& m = *w;
    app.setQuitOnLastWindowClosed(false);  // as with a tray icon: the close must ask for the quit itself
    m.set_tray_mode_enabled(true);
    m.show();
    m.power_btn->setChecked(true);
    // The close is posted into the event loop because a quit requested before exec() has no
    // effect. A clean quit makes exec() return 0, while the fallback timer ends it with 3 after
    // ten seconds instead of letting the test hang.
    QTimer::singleShot(0, &m, [&m] { close_by_user(m); });
    QTimer::singleShot(10000, &app, [&app] { app.exit(3); });  // only a broken close gets here
    check(app.exec() == 0, "the application quit");
    check(!m.isVisible() && !w.controller().running, "closed and the output stopped");
    check(w.saved_settings()["ui"].contains("group_modes"), "settings saved");
    // A second close of the window already closed must not repeat the steps; the counts below
    // would then read 2.
    m.close();
    check(w.count("shutdown: settings save") == 1 && w.count("shutdown: controller") == 1, "the shutdown ran once");
    return check.failures();
  });
}

TEST(CloseBehaviour, AFailingSaveDoesNotKeepTheOutputOn) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    w->show();
    w->power_btn->setChecked(true);
    w->_finish_settings_saves();  // no earlier save is still being written
    // The order matters. A save still in progress could put the file back after its removal, and
    // create_directories can't make a directory where a regular file stands. Once the directory is
    // there, no settings file can be written under that path.
    std::filesystem::remove(w.settings_path);
    std::filesystem::create_directories(w.settings_path);  // every save fails
    // close() called from code is not a spontaneous event, so with the default settings it runs
    // the shutdown, where the same close by the user would only minimise the window.
    w->close();
    check(any_line(w->_support_logs->debug_lines(), "save failed"), "the failed save is reported");
    check(!w.controller().running && w.count("shutdown: standard streams") == 1, "the later steps ran");
    return check.failures();
  });
}

TEST(CloseBehaviour, TheTraysExitShutsAHiddenWindowDownAndKeepsTheCloseToMinimiseChoice) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    test::ChildChecks check;
    test::TestWindow w({.steady_clock = true});
    MainWindow& m = *w;
    app.setQuitOnLastWindowClosed(false);
    m.set_tray_mode_enabled(true);
    // Declared after the window it refers to, so it is destroyed before it.
    TrayMenu tray(app, m);
    m.show();
    m.power_btn->setChecked(true);
    test::process_until(5000, [&w] { return w.controller().running.load(); });
    close_by_user(m);
    check(!m.isVisible() && w.controller().running, "in the tray, output on");
    // Triggered from inside the event loop, so that the quit reaches the running exec(). The
    // window is already hidden by then, so the shutdown can't depend on a visible window being
    // closed.
    QTimer::singleShot(0, tray.act_exit, &QAction::trigger);
    QTimer::singleShot(10000, &app, [&app] { app.exit(3); });
    check(app.exec() == 0, "the application quit");
    check(!w.controller().running, "output stopped");
    check(w.count("shutdown: settings save") == 1, "the shutdown ran once");
    // The exit must get past close-to-minimise without switching it off. A missing key is read as
    // true, so the check fails only if false was stored; the window's own field is compared
    // separately.
    const Json stored = w.saved_settings();
    check(stored["ui"].contains("group_modes") && stored["ui"].value("close_to_minimize", true),
          "settings saved, the close-to-minimise choice kept");
    check(m._ui_close_to_minimize, "the window's choice unchanged");
    return check.failures();
  });
}

// A window whose controller routes an ambient controller as its primary device: the PC data
// channel reports it asks for queue on the controller's combined worker (the output is off, so
// nothing sends them).
struct ChannelWindow {
  // Members are built in the order they are declared, so the window exists before the peer takes
  // its controller. Moving peer above w would use a window not yet constructed.
  ChannelWindow() : peer(w.controller()) {
    peer.set_primary_route(routes.open(*routes.ambient_controller("/dev/amb")),
                           testing::make_test_device("amb", 38, PROTOCOL_AMBIENT_HID_V1));
    w->_set_ui_locked(false);
    w->show();
  }
  // Reads the queue without emptying it, so repeated calls see the same waiting requests. Tasks
  // with other labels are skipped, and a request without a reason shows up as an empty string
  // instead of vanishing.
  std::vector<std::string> queued_reasons() {
    std::vector<std::string> reasons;
    for (const auto& task : peer.combined_worker().queued_tasks())
      if (task->label == "ambient_pc_channel") reasons.push_back(task->trace_fields.value("reason", ""));
    return reasons;
  }
  testing::SimulatedRoutes routes;  // outlives the window's controller, which holds its transport
  test::TestWindow w;
  AppControllerTestPeer peer;
};

// Sends a left click to the middle of the widget, for example (50, 15) in one of 100 by 30. The
// release names the left button as the one that changed but lists none as still held, which is
// what a button needs to emit clicked.
void press_and_release(QWidget& target) {
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, target.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &release);
}

// A reason is "ui_" followed by the event type's name in lower case. Only the start of an input
// qualifies; releases, moves, focus and enter events give nullopt, so a click asks by its press
// and not again by its release.
TEST(PcDataChannel, ReasonsOfTheQualifyingInput) {
  const std::vector<std::pair<QEvent::Type, std::optional<std::string>>> cases = {
      {QEvent::MouseButtonPress, "ui_mousebuttonpress"}, {QEvent::MouseButtonDblClick, "ui_mousebuttondblclick"},
      {QEvent::KeyPress, "ui_keypress"},                 {QEvent::Wheel, "ui_wheel"},
      {QEvent::TouchBegin, "ui_touchbegin"},             {QEvent::TabletPress, "ui_tabletpress"},
      {QEvent::MouseButtonRelease, std::nullopt},        {QEvent::MouseMove, std::nullopt},
      {QEvent::KeyRelease, std::nullopt},                {QEvent::TouchUpdate, std::nullopt},
      {QEvent::TouchEnd, std::nullopt},                  {QEvent::TabletMove, std::nullopt},
      {QEvent::FocusIn, std::nullopt},                   {QEvent::Enter, std::nullopt},
  };
  for (const auto& [type, reason] : cases) EXPECT_EQ(pc_channel_reason(type), reason) << type;
}

TEST(PcDataChannel, AClickAsksOnceWhileTheRequestIsPendingAndTheButtonStillGetsIt) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ChannelWindow c;
    int clicks = 0;
    QObject::connect(c.w->btn_control_all, &QPushButton::clicked, [&clicks] { ++clicks; });
    // Two things are checked with one click: the filter must pass the press on, or clicks stays 0,
    // and it must ask for one report only.
    press_and_release(*c.w->btn_control_all);
    check(clicks == 1, "the button received the click");
    check(c.queued_reasons() == std::vector<std::string>{"ui_mousebuttonpress"},
          "one request although the press reached the filter for several objects");
    press_and_release(*c.w->btn_debug_toggle);
    check(c.queued_reasons().size() == 1, "none more while that one waits");
    c.peer.combined_worker().clear_pending();  // sent (or dropped): the next input asks again
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(c.w->debug_text, &key);  // another window of the application
    check(c.queued_reasons() == std::vector<std::string>{"ui_keypress"}, "a key press in the debug console");
    return check.failures();
  });
}

// Each event is sent alone, without a press before it, because a press would queue a request of
// its own and hide what the release or move did.
TEST(PcDataChannel, ReleasesMovesAndInputDuringConstructionAskNothing) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    ChannelWindow c;
    QWidget& target = *c.w->btn_debug_toggle;
    const QPointF at(5, 5);
    QMouseEvent move(QEvent::MouseMove, at, target.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &release);
    QKeyEvent key_up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&target, &key_up);
    check(c.queued_reasons().empty(), "no request for moves and releases");
    // Set by hand on a finished window to stand for construction. The same click that asks for a
    // report in the test above must now leave the queue empty.
    c.w->_initializing = true;
    press_and_release(target);
    check(c.queued_reasons().empty(), "no request while the window is being built");
    // Cleared again before install mode is set, so that the last check rests on install mode
    // alone.
    c.w->_initializing = false;
    c.peer.set_install_mode(true);
    press_and_release(target);
    check(c.queued_reasons().empty(), "install mode: the controller core sends nothing");
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
