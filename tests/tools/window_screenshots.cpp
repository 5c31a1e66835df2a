// Renders the main window into PNG files for reviewing it without a desktop: every mode page, in
// each of the eleven languages, with the output switched on as after a normal start, then the
// settings dialogs (the feedback form on their second tab), the light-strip installation dialog and
// the debug console. The window fits itself to the screen Qt reports, so one run shows one
// screen-size tier; the script runs it once per tier on an offscreen screen of that tier's size.
// On the small screen it also renders the start-up boxes (recovery question, a backup that failed,
// environment notice, OpenRGB help), the Language Check verdict, an update download's progress and the tray menu,
// which look the same on every screen. The window runs against a simulated
// (empty) HID bus and never starts an OpenRGB server, so no real device is touched; message boxes
// are recorded, not shown, so nothing waits for a user.
//
// Usage: brilvane_window_screenshots <output folder> <name prefix> [Qt options, e.g. -platform ...]
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/controller/clock.h"
#include "app/settings/factory_reset.h"
#include "support/app_controller_peer.h"
#include "ui/support/recording_prompts.h"
#include "ui/dialogs/audio_settings_dialog.h"
#include "ui/dialogs/controller_install_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/startup/previous_crash_dialog.h"
#include "ui/startup/tray_icon.h"
#include "ui/support/environment_check.h"
#include "ui/support/support_prompts.h"
#include "ui/text/hotkey_texts.h"
#include "ui/text/language.h"
#include "ui/window/main_window.h"
#include "utils/build_info.h"

namespace {

using brilvane::Json;

constexpr const char* PAGE_NAMES[] = {"screen", "music", "palette", "scene"};

void settle(QApplication& app, int milliseconds) {
  QTimer done;
  done.setSingleShot(true);
  done.start(milliseconds);
  while (done.isActive()) app.processEvents(QEventLoop::AllEvents, 10);
}

bool save_picture(QWidget& widget, const std::filesystem::path& file) {
  if (!widget.grab().toImage().save(QString::fromStdString(file.string()))) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

// The debug console beside the window.
bool render_debug_console(QApplication& app, brilvane::MainWindow& window, const std::filesystem::path& stem) {
  window._set_debug_panel_visible(true);
  settle(app, 150);
  const bool saved = save_picture(*window.debug_panel, stem.string() + "_debug_console.png");
  window._set_debug_panel_visible(false);
  return saved;
}

// The settings dialog (both tabs) and the audio settings dialog as the window opens them.
bool render_settings_dialogs(QApplication& app, brilvane::MainWindow& window, const std::filesystem::path& stem) {
  const brilvane::TextTable& t = window._active_text();
  brilvane::SettingsDialog settings(
      &window, t,
      brilvane::settings_dialog_record(window._settings_preferences(), brilvane::_background_theme_options(t)),
      window._machine_id, {});
  settings.show();
  settle(app, 100);
  if (!save_picture(settings, stem.string() + "_settings.png")) return false;
  settings.tabs->setCurrentIndex(1);
  settle(app, 50);
  if (!save_picture(settings, stem.string() + "_settings_feedback.png")) return false;
  settings.close();
  brilvane::AudioSettingsDialog audio(&window, t, window._audio_capture_settings);
  audio.show();
  settle(app, 100);
  const bool saved = save_picture(audio, stem.string() + "_audio_settings.png");
  audio.close();
  return saved;
}

// The light-strip installation dialog as the gear opens it.
bool render_install_dialog(QApplication& app, brilvane::MainWindow& window, const std::filesystem::path& stem) {
  brilvane::ControllerInstallDialog install(*window.controller, &window, &window._active_text());
  install.show();
  settle(app, 150);
  const bool saved = save_picture(install, stem.string() + "_install.png");
  install.close();
  return saved;
}

bool render_box(QApplication& app, QMessageBox& box, const std::filesystem::path& file) {
  box.show();
  settle(app, 50);
  const bool saved = save_picture(box, file);
  box.close();
  return saved;
}

// The boxes a first start may show, as the program shows them, and the tray's menu.
bool render_startup_boxes(QApplication& app, brilvane::MainWindow& window, const std::filesystem::path& stem) {
  const brilvane::TextTable& t = window._active_text();
  const std::unique_ptr<QMessageBox> recovery =
      brilvane::make_previous_crash_box(QString::fromStdString(brilvane::previous_crash_detail(
                                            {{"clean_exit", false},
                                             {"error", "RuntimeError: example"},
                                             {"crash_file", "crash_logs/crash_20261218_011500.log"}},
                                            t.text("recovery_error").toStdString(), t.text("recovery_log").toStdString())
                                            .value_or("")),
                                        t);
  if (!render_box(app, *recovery, stem.string() + "_box_recovery.png")) return false;
  QMessageBox restored(QMessageBox::Information, t.text("recovery_title"),
                       brilvane::reset_report_text(
                           {true, "factory_reset_ok; backup=/home/user/.local/share/Brilvane/config/backups/"
                                  "default_settings_20261218_011500.json"},
                           t),
                       QMessageBox::Ok);
  if (!render_box(app, restored, stem.string() + "_box_recovery_restored.png")) return false;
  // A run as root whose backups folder is a user's link to root's folder.
  const std::unique_ptr<QMessageBox> unbacked = brilvane::make_backup_failed_box(
      brilvane::backup_failure_text({brilvane::BackupFailure::Cause::refused,
                                     "/home/user/.local/share/Brilvane/config/backups",
                                     std::make_error_code(std::errc::operation_not_permitted),
                                     "cannot create the folder"},
                                    t),
      t);
  if (!render_box(app, *unbacked, stem.string() + "_box_backup_failed.png")) return false;
  // A desktop that holds two of the keys (as icewm's defaults hold Ctrl+Alt+1 and Ctrl+Alt+Down).
  const brilvane::HotkeyOutcome held{.enabled = true,
                                     .in_use = {{"toggle_power", "Ctrl+Alt+P"}, {"brightness_up", "Ctrl+Alt+Up"}},
                                     .failed = {"Ctrl+Alt+1", "Ctrl+Alt+Down"}};
  QMessageBox hotkeys(QMessageBox::Warning, t.text("hotkey_warning_title"), brilvane::hotkey_warning_text(t, held),
                      QMessageBox::Ok, &window);
  if (!render_box(app, hotkeys, stem.string() + "_box_hotkeys.png")) return false;
  QMessageBox running(QMessageBox::Information, QString::fromUtf8(brilvane::APP_NAME.data(), static_cast<qsizetype>(brilvane::APP_NAME.size())), t.text("already_running"),
                      QMessageBox::Ok);
  if (!render_box(app, running, stem.string() + "_box_already_running.png")) return false;
  // A Linux desktop with no OpenRGB server running and none installed.
  const Json no_server = {{"is_windows", false}, {"openrgb_exe_found", false}, {"openrgb_sdk_listening", false}};
  // The port the shipped settings give (the renderer's own window asks one where nothing listens).
  const int port = brilvane::OpenRGBTransportOptions{}.port;
  if (const auto notice = brilvane::_build_env_notice(no_server, t, true, false, port)) {
    QMessageBox box(QMessageBox::Information, notice->title, notice->body, QMessageBox::Ok, &window);
    if (!render_box(app, box, stem.string() + "_box_environment.png")) return false;
  }
  // The OpenRGB help with OpenRGB installed and not started, and with it running without its server.
  for (const bool openrgb_running : {false, true}) {
    const brilvane::EnvNotice notice = brilvane::openrgb_help_notice(t, openrgb_running, port);
    QMessageBox help(QMessageBox::Information, notice.title, notice.body, QMessageBox::Ok, &window);
    const char* name = openrgb_running ? "_box_openrgb_help_running.png" : "_box_openrgb_help.png";
    if (!render_box(app, help, stem.string() + name)) return false;
  }
  // Both boxes where the server's host name could not be looked up: the name server did not answer
  // for it, or it does not exist.
  const struct {
    const char* flag;
    const char* host;
    brilvane::EnvNotice (*help)(const brilvane::TextTable&, const std::string&);
    const char* name;
  } unknown_names[] = {
      {"openrgb_lookup_unanswered", "openrgb-pc.example", brilvane::openrgb_lookup_notice, "lookup"},
      {"openrgb_host_not_found", "no-such-host.invalid", brilvane::openrgb_host_not_found_notice, "host_not_found"},
  };
  for (const auto& unknown : unknown_names) {
    const Json report = {{"is_windows", false},
                         {"openrgb_exe_found", true},
                         {"openrgb_sdk_listening", false},
                         {unknown.flag, true}};
    const std::string suffix = std::string("_") + unknown.name + ".png";
    if (const auto notice = brilvane::_build_env_notice(report, t, true, false, port, std::nullopt, unknown.host)) {
      QMessageBox box(QMessageBox::Information, notice->title, notice->body, QMessageBox::Ok, &window);
      if (!render_box(app, box, stem.string() + "_box_environment" + suffix)) return false;
    }
    const brilvane::EnvNotice help = unknown.help(t, unknown.host);
    QMessageBox help_box(QMessageBox::Information, help.title, help.body, QMessageBox::Ok, &window);
    if (!render_box(app, help_box, stem.string() + "_box_openrgb_help" + suffix)) return false;
  }
  // Both boxes where no server answered for a reason no start here helps with: another machine
  // refused, the port gave no answer, or the server answers at another address of this machine.
  const struct {
    const char* flag;
    Json value;
    const char* host;
    const char* name;
  } no_start_here[] = {
      {"openrgb_host_other_machine", true, "openrgb-pc.example", "other_machine"},
      {"openrgb_port_no_answer", true, "openrgb-pc.example", "no_answer"},
      {"openrgb_server_elsewhere", "127.0.0.1", "::1", "elsewhere"},
  };
  for (const auto& reason : no_start_here) {
    Json report = {{"is_windows", false}, {"openrgb_exe_found", true}, {"openrgb_sdk_listening", false}};
    report[reason.flag] = reason.value;
    const std::string suffix = std::string("_") + reason.name + ".png";
    if (const auto notice = brilvane::_build_env_notice(report, t, true, false, port, std::nullopt, reason.host)) {
      QMessageBox box(QMessageBox::Information, notice->title, notice->body, QMessageBox::Ok, &window);
      if (!render_box(app, box, stem.string() + "_box_environment" + suffix)) return false;
    }
    const brilvane::EnvNotice help = brilvane::openrgb_help_for_report(report, t, true, reason.host, port);
    QMessageBox help_box(QMessageBox::Information, help.title, help.body, QMessageBox::Ok, &window);
    if (!render_box(app, help_box, stem.string() + "_box_openrgb_help" + suffix)) return false;
  }
  // The settings dialog's Language Check verdict and an update download under way.
  const brilvane::I18nVerdict verdict = window._collect_i18n_self_check();
  const std::unique_ptr<QMessageBox> language_check =
      brilvane::make_report_box(&window, t.text("settings", "Settings"), verdict.message, verdict.ok);
  if (!render_box(app, *language_check, stem.string() + "_box_language_check.png")) return false;
  QProgressDialog download("2.1.0", t.text("cancel", "Cancel"), 0, 1000, &window);
  download.setWindowTitle(t.text("settings", "Settings"));
  download.setMinimumDuration(0);
  download.setValue(10);
  download.show();
  settle(app, 50);
  if (!save_picture(download, stem.string() + "_box_update_download.png")) return false;
  download.close();
  brilvane::TrayMenu tray(app, window);
  tray.refresh_toggle_text();
  tray.menu().popup(QPoint(0, 0));
  settle(app, 50);
  const bool saved = save_picture(tray.menu(), stem.string() + "_tray_menu.png");
  tray.menu().close();
  return saved;
}

bool render_language(QApplication& app, const std::string& language, const std::filesystem::path& folder,
                     const std::string& prefix) {
  {
    brilvane::testing::TestControllerSetup setup;
    setup.settings = {{"language", language},
                      {"openrgb", {{"auto_start", false}}},
                      {"ui", {{"debug_console", false}, {"auto_power_on", true}, {"close_to_minimize", false}}}};
    setup.clock = brilvane::make_steady_clock();
    setup.openrgb_port = 9;  // nothing listens there
    auto made = brilvane::testing::make_test_controller(std::move(setup));
    brilvane::test::RecordingPrompts prompts;
    brilvane::MainWindowServices services;
    services.prompts = &prompts;
    services.make_controller = [&made] { return std::move(made.controller); };
    services.read_env = [](const std::string& name) -> std::optional<std::string> {
      if (name.starts_with("QUORVALE_") && name.ends_with("_DELAY_MS")) return "0";
      return std::nullopt;
    };
    brilvane::MainWindow window(services);
    app.processEvents();  // the start-up's own step: the 0 ms tasks, the power-on among them
    window.show();
    settle(app, 200);
    for (int page = 0; page < 4; ++page) {
      QToolButton* buttons[] = {window.rb_screen, window.rb_music, window.rb_palette, window.rb_scene};
      buttons[page]->click();
      settle(app, 150);
      if (!save_picture(window, folder / (language + "_" + prefix + "_" + PAGE_NAMES[page] + ".png"))) return false;
    }
    if (!render_debug_console(app, window, folder / (language + "_" + prefix))) return false;
    if (!render_settings_dialogs(app, window, folder / (language + "_" + prefix))) return false;
    if (!render_install_dialog(app, window, folder / (language + "_" + prefix))) return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && screen->availableGeometry().height() <= 980 &&
        !render_startup_boxes(app, window, folder / language))
      return false;
    window.close();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <output folder> <name prefix> [Qt options]\n",
                 argc > 0 ? argv[0] : "brilvane_window_screenshots");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(folder);
  const std::string prefix = argv[2];
  QApplication app(argc, argv);
  for (const std::string_view language : brilvane::LANG_ORDER)
    if (language != "system" && !render_language(app, std::string(language), folder, prefix)) return 1;
  return 0;
}
