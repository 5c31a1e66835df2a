// The splash, the tray menu and the recovery box with an offscreen application.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/settings/factory_reset.h"
#include "app/startup/session_files.h"
#include "utils/path_utils.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/users_links.h"
#include "ui/application_child.h"
#include "ui/startup/previous_crash_dialog.h"
#include "ui/startup/startup_splash.h"
#include "ui/startup/tray_icon.h"
#include "ui/text/hotkey_texts.h"
#include "ui/text/text_catalog.h"
#include "ui/child_checks.h"
#include "utils/build_info.h"
#include "utils/build_variant.h"

namespace brilvane {
namespace {

TEST(StartupSplash, ShowsTitleStatusAndClampedProgress) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    StartupSplash defaults({});
    StartupSplash splash(SPLASH_I18N().at("zh-CN"));
    bool ok = defaults.title->text() == "Brilvane" && defaults.msg->text() == "Starting..." &&
              splash.title->text() == "Brilvane" && splash.objectName() == "startup_splash" &&
              splash.size() == QSize(420, 140) &&
              (splash.windowFlags() & Qt::WindowStaysOnTopHint) && splash.bar->value() == 0;
    splash.set_progress(150, "x");
    ok = ok && splash.bar->value() == 100 && splash.msg->text() == "x";
    splash.set_progress(-5, "y");
    return ok && splash.bar->value() == 0 ? 0 : 1;
  });
}

// A window that counts the closes it receives and whether each came from the window system.
class ClosingWidget : public QWidget {
 public:
  int closes = 0;
  bool spontaneous = false;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    spontaneous = event->spontaneous();
    QWidget::closeEvent(event);
  }
};

class FakeTrayWindow : public TrayWindow {
 public:
  ClosingWidget window;
  QPushButton power;
  bool tray_mode = false;
  std::string language = "zh-CN";
  FakeTrayWindow() { power.setCheckable(true); }
  QWidget& widget() override { return window; }
  QAbstractButton& power_button() override { return power; }
  void set_tray_mode_enabled(bool enabled) override { tray_mode = enabled; }
  const TextTable& _active_text() const override { return I18N().at(language); }
};

bool has_cjk(const QString& text) {
  for (const char32_t c : text.toUcs4())
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF))
      return true;
  return false;
}

TEST(TrayMenu, EntriesFollowThePowerButtonAndExitQuits) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    FakeTrayWindow window;
    window.power.setChecked(true);
    TrayMenu tray(app, window);
    const auto actions = tray.menu().actions();
    bool ok = actions.size() == 4 && actions[0]->text() == QString::fromUtf8("显示主界面") &&
              actions[2]->isSeparator() && tray.act_toggle->text() == QString::fromUtf8("关闭灯效") &&
              actions[3]->text() == QString::fromUtf8("退出");
    tray.act_toggle->trigger();  // clicks the power button: output off
    ok = ok && !window.power.isChecked() && tray.act_toggle->text() == QString::fromUtf8("开启灯效");
    {
      const QSignalBlocker blocked(window.power);
      window.power.setChecked(true);  // a change without a signal leaves the entry as it was
    }
    ok = ok && tray.act_toggle->text() == QString::fromUtf8("开启灯效");

    tray.on_activated(QSystemTrayIcon::MiddleClick);
    ok = ok && !window.window.isVisible();
    tray.on_activated(QSystemTrayIcon::DoubleClick);
    ok = ok && window.window.isVisible();

    // The exit closes the window itself, hidden or not, with a close of the application's own
    // (a spontaneous one would go to the tray), before the application quits.
    window.window.hide();
    bool closed_before_quit = false;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { closed_before_quit = window.window.closes == 1; });
    QTimer::singleShot(0, tray.act_exit, &QAction::trigger);
    app.exec();
    return ok && closed_before_quit && !window.window.spontaneous ? 0 : 1;
  });
}

// The tray menu and the boxes of the start-up speak the user's language: no Chinese left in an
// English, German or Russian desktop, where Exit must be found in that language.
TEST(StartupTexts, TrayMenuAndBoxesSpeakTheChosenLanguage) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication& app) {
    test::ChildChecks check;
    struct Expected {
      const char* lang;
      const char* show;
      const char* exit;
    };
    for (const auto& [lang, show, exit] : {Expected{"en-US", "Show Main Window", "Exit"},
                                          Expected{"de-DE", "Hauptfenster anzeigen", "Beenden"},
                                          Expected{"ru-RU", "Показать главное окно", "Выход"}}) {
      const std::string where = std::string(" in ") + lang;
      FakeTrayWindow window;
      window.language = "zh-CN";
      TrayMenu tray(app, window);
      window.language = lang;  // a language chosen later: the menu follows it when it opens
      tray.menu().popup(QPoint(0, 0));
      QStringList shown;
      for (QAction* action : tray.menu().actions())
        if (!action->isSeparator()) shown << action->text();
      window.power.toggle();
      shown << tray.act_toggle->text();
      tray.menu().hide();
      check(shown.contains(QString::fromUtf8(exit)) && shown.contains(QString::fromUtf8(show)), "tray entries" + where);

      const TextTable& t = _settings_text(Json{{"language", lang}});
      const auto detail = previous_crash_detail({{"clean_exit", false}, {"error", "boom"}, {"crash_file", "c.log"}},
                                                t.text("recovery_error").toStdString(),
                                                t.text("recovery_log").toStdString());
      const auto box = make_previous_crash_box(QString::fromStdString(detail.value_or("")), t);
      shown << box->windowTitle() << box->text() << box->informativeText();
      for (QAbstractButton* button : box->buttons()) shown << button->text();
      HotkeyOutcome outcome{true, {{"toggle_power", "Ctrl+Alt+P"}}, {"Ctrl+Alt+1", "Ctrl+Alt+Up"}};
      const QString hotkey_box = hotkey_warning_text(t, outcome);
      // Each failed key with the Shift form tried for it: those actions are left without any key.
      check(hotkey_box.contains("Ctrl+Alt+1 / Ctrl+Alt+Shift+1, Ctrl+Alt+Up / Ctrl+Alt+Shift+Up") &&
                hotkey_box.contains("Ctrl+Alt+P"),
            "the hot-key box names the keys left without any and those in use" + where);
      shown << t.text("hotkey_warning_title") << hotkey_box << t.text("already_running")
            << t.text("recovery_reset_done") << t.text("recovery_reset_failed") << t.text("recovery_reset_kept")
            << t.text("recovery_reset_unbacked") << t.text("recovery_backup_question")
            << t.text("recovery_replace_anyway") << t.text("recovery_keep_settings")
            << fill_placeholders(t.text("version_label"), {{"version", "1.2.3"}});
      for (const QString& text : shown) check(!text.isEmpty() && !has_cjk(text), text.toStdString() + where);
    }
    return check.failures();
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
  test::ScopedEnv env;
  env.set("BRILVANE_VARIANT", "lite");
  set_runtime_variant("lite");
  EXPECT_EQ(tray_tooltip(), "Brilvane Lite " + qtext(APP_VERSION) + " build " + qtext(BUILD_DATE));
  set_runtime_variant("full");
  EXPECT_EQ(tray_tooltip(), "Brilvane Full " + qtext(APP_VERSION) + " build " + qtext(BUILD_DATE));
}

TEST(PreviousCrashBox, ButtonsRolesAndEscapeMeansQuit) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    const auto box = make_previous_crash_box("\n错误: boom", I18N().at("zh-CN"));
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
  test::TempFolder xdg;  // the autostart folder: none may touch the user's
  test::ScopedEnv env;
  std::vector<QString> asked;
  std::vector<std::pair<bool, QString>> reported;
  std::vector<QString> backup_questions;  // the reasons the question after a failed backup gave
  void SetUp() override {
    env.set("LOCALAPPDATA", home.path().string());
    env.set("XDG_CONFIG_HOME", xdg.path().string());
  }
  std::filesystem::path autostart_entry() const {
    return xdg / "autostart" / (std::string(windows_startup::RUN_VALUE_NAME) + ".desktop");
  }
  RecoveryPrompts answering(RecoveryChoice choice, bool replace_without_backup = false) {
    return {[this, choice](const QString& detail) { asked.push_back(detail); return choice; },
            [this](bool ok, const QString& text) { reported.emplace_back(ok, text); },
            [this, replace_without_backup](const QString& reason) {
              backup_questions.push_back(reason);
              return replace_without_backup;
            }};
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
  EXPECT_EQ(reported[0].second, _settings_text(Json::object()).text("recovery_reset_done"));  // nothing kept
  // Labelled in the language the settings choose (none here: the desktop's).
  EXPECT_EQ(asked.back(), "\n" + _settings_text(Json::object()).text("recovery_error") + "boom");
  EXPECT_TRUE(std::filesystem::exists(_settings_path()));
}

// The box after the reset says in the words of the settings' language that they were restored and
// which file keeps the old ones; a failed reset says why, without the status code.
TEST_F(PreviousCrashFlow, TheResetBoxSaysInWordsWhereTheOldSettingsAreKept) {
  _write_json(_session_state_path(), Json{{"clean_exit", false}});
  _write_json(_settings_path(), Json{{"language", "de-DE"}});
  EXPECT_TRUE(_handle_previous_crash_dialog(answering(RecoveryChoice::reset_and_continue)));
  ASSERT_EQ(reported.size(), 1u);
  std::vector<std::filesystem::path> backups;
  for (const auto& entry : std::filesystem::directory_iterator(user_config_dir() / "backups"))
    backups.push_back(entry.path());
  ASSERT_EQ(backups.size(), 1u);
  const TextTable& german = I18N().at("de-DE");
  const QString backup = QString::fromStdString(backups[0].string());
  EXPECT_EQ(reported[0].second, german.text("recovery_reset_done") + "\n" +
                                    fill_placeholders(german.text("recovery_reset_backup"), {{"path", backup}}));

  const QString failed = reset_report_text({false, "factory_reset_failed: disk full"}, german);
  EXPECT_EQ(failed, german.text("recovery_reset_failed") + "\ndisk full");
  for (const QString& text : {reported[0].second, failed})
    EXPECT_FALSE(text.contains("factory_reset")) << text.toStdString();
}

// Settings left with start with the desktop on: the reset switches it off in the document, and the
// start entry goes with it, as after a saved Settings dialog; continuing keeps both. An entry that
// cannot be taken away turns the report into a warning that says so.
TEST_F(PreviousCrashFlow, TheResetTakesAwayTheStartEntryOfTheOldSettings) {
  const struct {
    const char* name;
    RecoveryChoice choice;
    bool entry_removable;
    bool entry_left;
    bool reported_ok;
  } cases[] = {
      {"reset", RecoveryChoice::reset_and_continue, true, false, true},
      {"continue", RecoveryChoice::continue_start, true, true, true},
      {"reset, entry not removable", RecoveryChoice::reset_and_continue, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(xdg / "autostart");
    reported.clear();
    _write_json(_session_state_path(), Json{{"clean_exit", false}});
    _write_json(_settings_path(), Json{{"ui", {{"auto_start", true}}}});
    if (c.entry_removable) {
      ASSERT_TRUE(windows_startup::apply(true, false).ok);
    } else {
      test::write_bytes(autostart_entry() / "kept", "x");  // a folder with content where the entry belongs
    }
    EXPECT_TRUE(_handle_previous_crash_dialog(answering(c.choice)));
    EXPECT_EQ(std::filesystem::exists(autostart_entry()), c.entry_left);
    if (c.choice != RecoveryChoice::reset_and_continue) {
      EXPECT_TRUE(reported.empty());
      continue;
    }
    EXPECT_FALSE(_read_json(_settings_path())["ui"].value("auto_start", true));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, c.reported_ok);
    EXPECT_TRUE(reported[0].second.startsWith(_settings_text(Json::object()).text("recovery_reset_done")))
        << reported[0].second.toStdString();
    // A failure in words: the entry could not be switched off, and why; no status code.
    const QString not_removed = _settings_text(Json::object()).text("startup_entry_off_failed");
    EXPECT_EQ(reported[0].second.contains(not_removed.left(not_removed.indexOf("{reason}"))), !c.reported_ok)
        << reported[0].second.toStdString();
    EXPECT_FALSE(reported[0].second.contains("run_key") || reported[0].second.contains("task_"))
        << reported[0].second.toStdString();
  }
}

// Settings that cannot be backed up: the question says why and offers to restore them without a
// copy. Kept, they stay as they were, start with the desktop too, and the box says so; replaced as
// the user chose, the box says no copy was kept. All in words of the settings' language, the cause
// too (the folder that cannot be made, or a refusal of a run as root), around the system's words.
TEST_F(PreviousCrashFlow, SettingsThatCannotBeBackedUpAreKeptUnlessTheUserSaysOtherwise) {
  constexpr const char* SETTINGS = R"({"language": "de-DE", "ui": {"auto_start": true}})";
  const struct {
    const char* name;
    bool as_root;
    std::function<void(const test::UsersLinks*)> block_backup;
    const char* cause;  // the text key of the reason, said of the backups folder
  } blocks[] = {
      {"a file where the backups folder belongs", false,
       [](const test::UsersLinks*) { test::write_bytes(user_config_dir() / "backups", "not a folder"); },
       "recovery_backup_no_folder"},
      {"as root, the backups folder a user's link to root's folder", true,
       [](const test::UsersLinks* links) { links->user_link(links->roots(), user_config_dir() / "backups"); },
       "recovery_backup_refused"},
  };
  const TextTable& german = I18N().at("de-DE");
  for (const auto& block : blocks) {
    if (block.as_root && ::geteuid() != 0) continue;  // only a run as root refuses a user's link
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(std::string(block.name) + (replace ? ", restore without a copy" : ", keep them"));
      std::optional<test::UsersLinks> links;
      test::TempFolder plain;
      if (block.as_root) links.emplace();
      test::ScopedEnv place;
      place.set("LOCALAPPDATA", (links ? links->home() : plain.path()).string());
      if (links) links->users_file(_settings_path(), SETTINGS);
      else test::write_bytes(_settings_path(), SETTINGS);
      block.block_backup(links ? &*links : nullptr);
      _write_json(_session_state_path(), Json{{"clean_exit", false}});
      std::filesystem::remove_all(xdg / "autostart");
      ASSERT_TRUE(windows_startup::apply(true, false).ok);
      reported.clear();
      backup_questions.clear();

      EXPECT_TRUE(_handle_previous_crash_dialog(answering(RecoveryChoice::reset_and_continue, replace)));
      ASSERT_EQ(backup_questions.size(), 1u) << "asked once";
      const QString reason = backup_questions[0];
      const QString backups = QString::fromStdString((user_config_dir() / "backups").string());
      const QString cause = fill_placeholders(german.text(block.cause), {{"path", backups}});
      EXPECT_TRUE(reason.startsWith(cause.left(cause.indexOf("{error}")))) << reason.toStdString();
      EXPECT_FALSE(reason.contains("filesystem error") || reason.contains("cannot")) << reason.toStdString();
      ASSERT_EQ(reported.size(), 1u);
      const auto& [ok, text] = reported[0];
      EXPECT_FALSE(text.contains("factory_reset") || text.contains("backup=")) << text.toStdString();
      if (!replace) {
        EXPECT_EQ(test::read_bytes(_settings_path()), SETTINGS) << "thrown away unasked";
        EXPECT_TRUE(std::filesystem::exists(autostart_entry())) << "the kept settings still start with the desktop";
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, german.text("recovery_reset_kept") + "\n" + reason);
      } else {
        EXPECT_EQ(_read_json(_settings_path()).value("language", ""), "system");
        EXPECT_FALSE(std::filesystem::exists(autostart_entry()));
        EXPECT_TRUE(ok);
        EXPECT_EQ(text, german.text("recovery_reset_done") + "\n" + german.text("recovery_reset_unbacked"));
      }
    }
  }
}

// A termination signal closes the box open when it comes (or comes between two boxes): that box
// counts as answered with quit, whatever the closing gave, and no later box opens; the settings
// stay as they were unless the reset was already made.
TEST_F(PreviousCrashFlow, ATerminationAtAnyBoxEndsTheFlowAsAQuitAndOpensNoLaterBox) {
  enum class At { before_the_first_box, recovery_box, backup_question, report };
  const struct {
    const char* name;
    At at;
    bool backup_blocked;
    bool closed_as_restore;  // what the closed backup question gave
    size_t asked, questions, reports;
    bool settings_kept;
  } cases[] = {
      {"before the first box", At::before_the_first_box, false, false, 0, 0, 0, true},
      {"at the recovery box", At::recovery_box, false, false, 1, 0, 0, true},
      {"at the question after a failed backup, closed as keep", At::backup_question, true, false, 1, 1, 0, true},
      {"at the question after a failed backup, closed as restore", At::backup_question, true, true, 1, 1, 0, true},
      {"at the report of the reset", At::report, false, false, 1, 0, 1, false},
  };
  constexpr const char* SETTINGS = R"({"language": "de-DE"})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder plain;
    test::ScopedEnv place;
    place.set("LOCALAPPDATA", plain.path().string());
    test::write_bytes(_settings_path(), SETTINGS);
    if (c.backup_blocked) test::write_bytes(user_config_dir() / "backups", "not a folder");
    _write_json(_session_state_path(), Json{{"clean_exit", false}});
    asked.clear();
    reported.clear();
    backup_questions.clear();

    bool terminated = c.at == At::before_the_first_box;
    // Each box the signal meets gives what its closing would, or the answer the user was about
    // to click: the restore.
    RecoveryPrompts prompts = answering(RecoveryChoice::reset_and_continue, c.closed_as_restore);
    const auto arrives_at = [&terminated, &c](At box, auto prompt) {
      return [&terminated, &c, box, prompt](auto&&... arguments) {
        terminated = terminated || c.at == box;
        return prompt(arguments...);
      };
    };
    prompts.ask = arrives_at(At::recovery_box, prompts.ask);
    prompts.replace_without_backup = arrives_at(At::backup_question, prompts.replace_without_backup);
    prompts.report_reset = arrives_at(At::report, prompts.report_reset);
    prompts.terminated = [&terminated] { return terminated; };

    EXPECT_FALSE(_handle_previous_crash_dialog(prompts)) << "the start ends";
    EXPECT_EQ(asked.size(), c.asked);
    EXPECT_EQ(backup_questions.size(), c.questions);
    EXPECT_EQ(reported.size(), c.reports) << "no box after the one the signal closed";
    if (c.settings_kept) {
      EXPECT_EQ(test::read_bytes(_settings_path()), SETTINGS);
    }
  }
}

// The question after a failed backup keeps the settings unless the user picks the other button:
// the default button and Escape keep them.
TEST(BackupFailedBox, KeepingTheSettingsIsTheDefaultAndEscapeKeepsThem) {
  BRILVANE_IN_APPLICATION_CHILD([](QApplication&) {
    test::ChildChecks check;
    for (const char* lang : {"en-US", "de-DE", "ru-RU"}) {
      const TextTable& t = I18N().at(lang);
      const auto box = make_backup_failed_box("cannot create /x/backups: Permission denied", t);
      const std::string where = std::string(" in ") + lang;
      check(box->icon() == QMessageBox::Warning && box->buttons().size() == 2, "a warning with two buttons" + where);
      check(box->text().contains("cannot create /x/backups: Permission denied") && !has_cjk(box->text()) &&
                !has_cjk(box->informativeText()) && !box->informativeText().isEmpty(),
            "says why, in words" + where);
      check(box->defaultButton() && box->defaultButton()->text() == t.text("recovery_keep_settings") &&
                box->buttonRole(box->defaultButton()) == QMessageBox::RejectRole,
            "keeping is the default" + where);
      QTimer::singleShot(0, box.get(), [&] {  // the Escape key
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box.get(), &escape);
      });
      box->exec();
      check(box->clickedButton() && box->clickedButton()->text() == t.text("recovery_keep_settings"),
            "Escape keeps the settings" + where);
    }
    return check.failures();
  });
}

}  // namespace
}  // namespace brilvane
