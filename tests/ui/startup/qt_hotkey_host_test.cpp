// The Qt hot-key host in a process of its own (a death-test child), since each needs its own
// application object on a chosen platform.
#include "ui/startup/qt_hotkey_host.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>

#include "support/required_service.h"
#include "support/x11_client.h"

namespace brilvane {
namespace {

// Runs `body` with a fresh QGuiApplication on `platform` in a child process; the child exits with
// the body's result.
template <typename Body>
int with_application(const char* platform, Body body) {
  int argc = 3;
  char name[] = "test_ui", flag[] = "-platform";
  std::string platform_name = platform;
  char* argv[] = {name, flag, platform_name.data(), nullptr};
  QGuiApplication app(argc, argv);
  return body(app);
}

template <typename Body>
void run_in_child(const char* platform, Body body) {
  EXPECT_EXIT(std::exit(with_application(platform, body)), ::testing::ExitedWithCode(0), "");
}

TEST(QtHotkeyHost, OffscreenSessionHasNoGlobalHotkeys) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application object";
  run_in_child("offscreen", [](QGuiApplication& app) {
    const auto registrar = make_qt_hotkey_registrar();
    QtNativeEventHost host(app);
    GlobalHotkeyManager manager(host, *registrar, nullptr);
    const bool refused = !registrar->available() &&
                         registrar->unavailable_reason().find("\"offscreen\"") != std::string::npos;
    const bool nothing_active = manager.start(true, {{"toggle_power", "Ctrl+Alt+P"}}).empty() &&
                                !manager.installed() && manager.binds().empty();
    return refused && nothing_active ? 0 : 1;
  });
}

TEST(QtHotkeyHost, X11PressReachesTheActionThroughQtsEventLoop) {
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "needs its own application object";
  BRILVANE_NEEDS_SERVICE(!testing::X11Client().connected(), "no X server; run under scripts/test.sh");
  run_in_child("xcb", [](QGuiApplication& app) {
    const auto registrar = make_qt_hotkey_registrar();
    QtNativeEventHost host(app);
    int presses = 0;
    GlobalHotkeyManager manager(host, *registrar, [&](const std::string& action) {
      if (action == "mode_scene") ++presses;
    });
    if (!manager.start(true, {{"toggle_power", "Ctrl+Alt+P"}, {"mode_scene", "Ctrl+Alt+4"}})
             .empty()) {
      return 2;
    }
    testing::X11Client typist;
    typist.type_combo({0xffe3, 0xffe9, '4'});  // Control_L, Alt_L, 4
    QElapsedTimer waited;
    waited.start();
    while (presses == 0 && waited.elapsed() < 5000) app.processEvents(QEventLoop::AllEvents, 20);
    app.processEvents(QEventLoop::AllEvents, 50);  // a second delivery would show here
    manager.stop();
    return presses == 1 ? 0 : 3 + presses;
  });
}

}  // namespace
}  // namespace brilvane
