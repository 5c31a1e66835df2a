// The splash, the tray menu and the recovery box with an offscreen application.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "app/startup/session_files.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "ui/application_child.h"
#include "ui/startup/previous_crash_dialog.h"
#include "ui/startup/startup_splash.h"
#include "ui/startup/tray_icon.h"

namespace brilvane {
namespace {

TEST(StartupSplash, ShowsTitleStatusAndClampedProgress) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    StartupSplash defaults({});
    StartupSplash splash(SPLASH_I18N().at("zh-CN"));
    bool ok = defaults.title->text() == "Quorvale" && defaults.msg->text() == "Starting..." &&
              splash.title->text() == "Brilvane Lite" && splash.objectName() == "startup_splash" &&
              splash.size() == QSize(420, 140) &&
              (splash.windowFlags() & Qt::WindowStaysOnTopHint) && splash.bar->value() == 0;
    splash.set_progress(150, "x");
    ok = ok && splash.bar->value() == 100 && splash.msg->text() == "x";
    splash.set_progress(-5, "y");
    return ok && splash.bar->value() == 0 ? 0 : 1;
  });
}

class FakeTrayWindow : public TrayWindow {
 public:
  QWidget window;
  QPushButton power;
  bool tray_mode = false;
  bool close_to_minimize = true;
  FakeTrayWindow() { power.setCheckable(true); }
  QWidget& widget() override { return window; }
  QAbstractButton& power_button() override { return power; }
  void set_tray_mode_enabled(bool enabled) override { tray_mode = enabled; }
  void set_close_to_minimize(bool enabled) override { close_to_minimize = enabled; }
};

TEST(TrayMenu, EntriesFollowThePowerButtonAndExitQuits) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    FakeTrayWindow window;
    window.power.setChecked(true);
    TrayMenu tray(app, window);
    const auto actions = tray.menu().actions();
    bool ok = actions.size() == 4 && actions[0]->text() == QString::fromUtf8(TRAY_SHOW_TEXT) &&
              actions[2]->isSeparator() && tray.act_toggle->text() == QString::fromUtf8(TRAY_POWER_OFF_TEXT);
    tray.act_toggle->trigger();  // clicks the power button: output off
    ok = ok && !window.power.isChecked() && tray.act_toggle->text() == QString::fromUtf8(TRAY_POWER_ON_TEXT);
    {
      const QSignalBlocker blocked(window.power);
      window.power.setChecked(true);  // a change without a signal leaves the entry as it was
    }
    ok = ok && tray.act_toggle->text() == QString::fromUtf8(TRAY_POWER_ON_TEXT);

    tray.on_activated(QSystemTrayIcon::MiddleClick);
    ok = ok && !window.window.isVisible();
    tray.on_activated(QSystemTrayIcon::DoubleClick);
    ok = ok && window.window.isVisible();

    bool quit = false;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { quit = true; });
    QTimer::singleShot(0, tray.act_exit, &QAction::trigger);
    app.exec();
    return ok && quit && !window.close_to_minimize ? 0 : 1;
  });
}

TEST(TrayMenu, NoTrayHostMeansNoTrayAndNoTrayMode) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return 0;  // a real tray host: nothing to show here
    FakeTrayWindow window;
    const auto tray = _create_tray(app, window, QIcon());
    return !tray && !window.tray_mode && app.quitOnLastWindowClosed() ? 0 : 1;
  });
}

TEST(TrayMenu, TooltipNamesTheBuild) {
  EXPECT_EQ(tray_tooltip().toStdString(), "Brilvane Lite V2.0.23 build 2026-05-16");
}

TEST(PreviousCrashBox, ButtonsRolesAndEscapeMeansQuit) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    const auto box = make_previous_crash_box("\n错误: boom");
    const auto buttons = box->buttons();
    bool ok = box->informativeText() == QString::fromUtf8("建议先恢复默认配置后再启动。\n错误: boom") &&
              box->icon() == QMessageBox::Warning && box->defaultButton() == nullptr;
    int reject = 0;
    for (auto* button : buttons) reject += box->buttonRole(button) == QMessageBox::RejectRole;
    QTimer::singleShot(0, box.get(), [&] {  // the Escape key
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(box.get(), &escape);
    });
    box->exec();
    ok = ok && reject == 1 && box->clickedButton() &&
         box->clickedButton()->text() == QString::fromUtf8("退出");
    return ok ? 0 : 1;
  });
}

class PreviousCrashFlow : public ::testing::Test {
 protected:
  test::TempFolder home;
  test::ScopedEnv env;
  std::vector<QString> asked;
  std::vector<std::pair<bool, QString>> reported;
  void SetUp() override { env.set("LOCALAPPDATA", home.path().string()); }
  RecoveryPrompts answering(RecoveryChoice choice) {
    return {[this, choice](const QString& detail) { asked.push_back(detail); return choice; },
            [this](bool ok, const QString& text) { reported.emplace_back(ok, text); }};
  }
};

TEST_F(PreviousCrashFlow, CleanOrMissingStateAsksNothing) {
  EXPECT_TRUE(_handle_previous_crash_dialog(answering(RecoveryChoice::quit)));
  _write_json(_session_state_path(), Json::parse(R"({"clean_exit": true, "crashed": true})"));
  EXPECT_TRUE(_handle_previous_crash_dialog(answering(RecoveryChoice::quit)));
  EXPECT_TRUE(asked.empty());
}

TEST_F(PreviousCrashFlow, QuitWritesNothingAndResetRestoresTheFactoryDocument) {
  _write_json(_session_state_path(), Json::parse(R"({"clean_exit": false, "error": "boom"})"));
  const std::string state_before = test::read_bytes(_session_state_path());
  EXPECT_FALSE(_handle_previous_crash_dialog(answering(RecoveryChoice::quit)));
  EXPECT_EQ(test::read_bytes(_session_state_path()), state_before);
  EXPECT_FALSE(std::filesystem::exists(_settings_path()));

  EXPECT_TRUE(_handle_previous_crash_dialog(answering(RecoveryChoice::reset_and_continue)));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported[0].first);
  EXPECT_EQ(reported[0].second, "factory_reset_ok");
  EXPECT_EQ(asked.back(), QString::fromUtf8("\n错误: boom"));
  EXPECT_TRUE(std::filesystem::exists(_settings_path()));
}

}  // namespace
}  // namespace brilvane
