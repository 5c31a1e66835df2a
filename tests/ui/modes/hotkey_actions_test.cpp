// The global hot-key actions: each operates the window's own control. The actions as a table in an
// offscreen window, and real key presses typed with xdotool into the test X server, reaching the
// window through the hot-key manager's X11 key grabs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <filesystem>

#include "support/required_service.h"
#include "support/x11_client.h"
#include "ui/application_child.h"
#include "ui/child_checks.h"
#include "ui/startup/qt_hotkey_host.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/modes/window_log_lines.h"
#include "ui/window/window_fixture.h"
#include "utils/global_hotkeys.h"

namespace brilvane {
namespace {

TEST(HotkeyActions, EachActionOperatesItsControl) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    // Starting in screen mode makes the later switch to music a real change of the checked button.
    test::TestWindow w({.settings = {{"ui", {{"main_mode", "screen"}}}}});
    MainWindow& m = *w;
    SceneManager& scene = *w.controller().scene_manager;

    // Locked (output off): the slider still moves and sets the brightness.
    m.brightness_slider->setValue(98);
    m.handle_global_hotkey_action("brightness_up");
    check(m.brightness_slider->value() == 100 && scene.brightness() == 1.0, "98 + 5 stops at 100");
    // Set behind the slider's back. The slider already stands at 100, so the next step changes no
    // value and raises no signal; had a signal been raised, the brightness would have gone back to
    // 1.0.
    scene.set_brightness(0.5);  // shows whether a value change reached the controller
    m.handle_global_hotkey_action("brightness_up");
    check(scene.brightness() == 0.5 && test::count_logged(m, "Hotkey: brightness +") == 2, "at 100: no change, logged");
    m.brightness_slider->setValue(3);
    // The blanks around the name are deliberate: the action must still be recognised. 3 - 5 would
    // be -2, and the slider's lowest value is 1.
    m.handle_global_hotkey_action("  brightness_down ");
    check(m.brightness_slider->value() == 1 && test::count_logged(m, "Hotkey: brightness -") == 1, "3 - 5 stops at 1");

    // Locked: a mode click does nothing, the line is written all the same.
    m.handle_global_hotkey_action("mode_music");
    check(m.rb_screen->isChecked() && test::count_logged(m, "Hotkey: mode_music") == 1, "locked mode button ignores it");
    m._set_ui_locked(false);
    m.handle_global_hotkey_action("mode_music");
    check(m.rb_music->isChecked() && m._main_mode == "music", "unlocked: music chosen");
    // Counts entries into the mode handler so far, so the next press can show that an already
    // checked button is not clicked again.
    const size_t switches = w.count("_main_mode_toggled");
    m.handle_global_hotkey_action("mode_music");
    // Three lines by now: one from the locked press, one from the switch and one from this repeat.
    // The line is written for each press, whatever the button does.
    check(w.count("_main_mode_toggled") == switches && test::count_logged(m, "Hotkey: mode_music") == 3,
          "already checked: no click, still logged");

    const size_t lines = m._support_logs->logs().size();
    // Names are matched with their case, so "MODE_SCENE" and "Toggle_Power" count as unknown just
    // like the empty name.
    for (const char* other : {"", "MODE_SCENE", "Toggle_Power", "unknown"}) m.handle_global_hotkey_action(other);
    check(m._support_logs->logs().size() == lines && m.rb_music->isChecked(), "other names: nothing, no line");

    m.handle_global_hotkey_action("toggle_power");
    check(m.power_btn->isChecked() && test::count_logged(m, "Hotkey: toggle power") == 1, "the power button clicked");
    m.handle_global_hotkey_action("toggle_power");
    check(!m.power_btn->isChecked(), "and off again");
    return check.failures();
  });
}

TEST(HotkeyActions, ConfigIsANewCopyOfTheFixedBindings) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    test::TestWindow w({.settings = {{"ui", {{"global_hotkeys", false}}}}});
    HotkeyConfig first = w->get_hotkey_config();
    const HotkeyConfig second = w->get_hotkey_config();
    // Switching the hot-keys off clears only the flag; the bindings are still listed, so a caller
    // has to look at enabled before registering them.
    check(!first.enabled && first.bindings.size() == 7, "switch from the setting, seven bindings");
    check(first.bindings.front() == std::pair<std::string, std::string>{"toggle_power", "Ctrl+Alt+P"} &&
              first.bindings.back() == std::pair<std::string, std::string>{"brightness_down", "Ctrl+Alt+Down"},
          "in table order");
    first.bindings[0].second = "Ctrl+Q";
    check(second.bindings[0].second == "Ctrl+Alt+P" && w->get_hotkey_config().bindings[0].second == "Ctrl+Alt+P",
          "a changed copy changes nothing else");
    return check.failures();
  });
}

// The refused keys the user was told about survive a restart, so the same refusals warn only once.
TEST(HotkeyActions, WarnedFailuresAreKeptAcrossRestarts) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    const std::vector<std::string> stored = {"Ctrl+Alt+1", "Ctrl+Alt+Down"};
    test::TestWindow w({.settings = {{"ui", {{"hotkey_failures_warned", stored}}}}});
    check(w->warned_hotkey_failures() == stored, "read from the stored settings");
    // The new list replaces the stored pair and is not merged with it, so the two older keys must
    // be gone from the saved array.
    w->set_warned_hotkey_failures({"Ctrl+Alt+3"});
    check(w.saved_settings()["ui"]["hotkey_failures_warned"] == Json::array({"Ctrl+Alt+3"}),
          "a new set is saved");
    // An empty list removes the entry instead of storing an empty array, which the next check
    // tells apart with contains().
    w->set_warned_hotkey_failures({});
    check(!w.saved_settings()["ui"].contains("hotkey_failures_warned"), "none: the key goes");
    return check.failures();
  });
}

TEST(WindowHotkeys, KeysTypedWithXdotoolDriveTheWindowsControls) {
  // The body below creates its own application object, and Qt allows only one in a process, so the
  // test cannot run where one already exists.
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application object";
  BRILVANE_NEEDS_SERVICE(!testing::X11Client().connected(), "no X server; run under scripts/test.sh");
  BRILVANE_NEEDS_SERVICE(!std::filesystem::exists("/usr/bin/xdotool"), "xdotool is not installed");
  EXPECT_EXIT(std::exit(test::with_platform_application("xcb", [](QApplication& app) {
                test::ChildChecks check;
                test::TestWindow w({.steady_clock = true});
                MainWindow& m = *w;
                // Declared before the manager that is built from them, the registrar and the host
                // are destroyed after it. The window is older still, so the reference captured by
                // the action callback stays valid for the manager's whole life.
                const auto registrar = make_qt_hotkey_registrar();
                QtNativeEventHost host(app);
                GlobalHotkeyManager manager(host, *registrar,
                                            [&m](const std::string& action) { m.handle_global_hotkey_action(action); });
                const HotkeyConfig config = m.get_hotkey_config();
                // start() returns the bindings that were refused. An empty result is needed here,
                // because a key combination already grabbed by another X client would never reach
                // this window.
                check(manager.start(config.enabled, config.bindings).empty(), "every binding registered");
                // Waits for xdotool to finish and reports whether it exited with 0. That only
                // means the keys were sent; the press still has to come in through this process's
                // event loop, which is why a process_until follows each call.
                const auto type = [](const char* keys) {
                  return QProcess::execute("/usr/bin/xdotool", {"key", "--clearmodifiers", keys}) == 0;
                };

                m.brightness_slider->setValue(50);
                check(type("ctrl+alt+Down"), "typed");
                // The wait ends at the condition or after the time limit, and its outcome is not
                // looked at; the check after it decides. 50 less one step of 5 is 45.
                test::process_until(5000, [&m] { return m.brightness_slider->value() == 45; });
                check(m.brightness_slider->value() == 45, "brightness down by one step");

                check(type("ctrl+alt+p"), "typed");
                test::process_until(10000, [&w] { return w.controller().running.load(); });
                check(w.controller().running && m.power_btn->isChecked(), "the power hot-key switched the output on");
                // The mode buttons ignore clicks while the controls are locked, so a key typed
                // before this point would be lost without a trace.
                test::process_until(5000, [&m] { return m.rb_scene->isEnabled(); });

                check(type("ctrl+alt+4"), "typed");
                test::process_until(5000, [&m] { return m.rb_scene->isChecked(); });
                check(m.rb_scene->isChecked() && m.mode_stack->currentIndex() == 3, "scene mode chosen");
                // Stopped while the window still stands, so no late key press can call into a
                // window that has been closed.
                manager.stop();
                m.close();
                return check.failures();
              })),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brilvane
