#include "ui/startup/gui_startup.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/timed_thread.h"
#include "app/startup/crash_logs.h"
#include "app/startup/native_crash_log.h"
#include "app/startup/session_files.h"
#include "app/startup/session_state.h"
#include "app/startup/splash_language.h"
#include "app/startup/stale_instances.h"
#include "app/startup/termination_watch.h"
#include "app/startup/startup_environment.h"
#include "ui/startup/previous_crash_dialog.h"
#include "ui/startup/qt_hotkey_host.h"
#include "ui/startup/quit_on_signal.h"
#include "ui/startup/single_instance.h"
#include "ui/startup/startup_splash.h"
#include "ui/startup/tray_icon.h"
#include "ui/text/language.h"
#include "ui/text/text_catalog.h"
#include "utils/build_info.h"
#include "utils/global_hotkeys.h"
#include "utils/left_to_process_end.h"
#include "utils/path_utils.h"
#include "utils/process_end_steps.h"

namespace brilvane {
namespace {

// Through std::cerr in one insertion, so that the window's capture of the standard streams sees
// each message as one line.
void write_to_standard_error(const char* text) { std::cerr << text << std::flush; }

void qt_message_handler(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.isEmpty()) return;
  const QByteArray text = message.toUtf8();
  if (is_noisy_qt_message(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) return;
  write_to_standard_error((text + '\n').constData());
}

void mark_clean_exit() {
  try {
    _mark_session_state({.clean_exit = true});
  } catch (...) {
    _on_crash(report_current_exception());
  }
}

// What the quit handlers would do, for a start that ends before its event loop ran.
void finish_without_event_loop() {
  mark_clean_exit();
  _close_native_crash_log();
}

class SplashProgress {
 public:
  SplashProgress(QApplication& app, StartupSplash& splash, const SplashTexts& texts)
      : app_(app), splash_(splash), texts_(texts) {}
  void step(int value, const char* key, const char* fallback) {
    splash_.set_progress(value, QString::fromStdString(splash_entry(texts_, key, fallback)));
    app_.processEvents();
  }

 private:
  QApplication& app_;
  StartupSplash& splash_;
  const SplashTexts& texts_;
};

int run_with_window(QApplication& app, StartupWindow*& shown_window, SplashProgress& progress,
                    StartupSplash& splash, QuitOnSignal& quit_on_signal, const MainWindowFactory& make_window,
                    const std::string& crash_log_failure) {
  const QString icon_path =
      QString::fromStdString((app_base_dir() / "assets" / "icon.png").string());
  const QIcon app_icon = QFileInfo::exists(icon_path) ? QIcon(icon_path) : QIcon();
  if (!app_icon.isNull()) app.setWindowIcon(app_icon);
  progress.step(40, "init_ui", "Initializing UI...");

  if (quit_on_signal.requested()) {
    splash.close();
    finish_without_event_loop();
    return quit_on_signal.exit_code(0);
  }
  if (!make_window) {
    write_to_standard_error(
        "[startup] this build has no main window yet; stopping before it would be created "
        "(run with --headless for the lighting output)\n");
    splash.close();
    finish_without_event_loop();
    return 0;
  }
  std::unique_ptr<StartupWindow> window = make_window();
  shown_window = window.get();
  if (!crash_log_failure.empty()) window->log(crash_log_failure);
  progress.step(85, "ready", "Finalizing...");
  QWidget& widget = window->widget();
  if (!app_icon.isNull()) widget.setWindowIcon(app_icon);

  QtNativeEventHost host(app);
  const std::unique_ptr<HotkeyRegistrar> registrar = make_qt_hotkey_registrar();
  StartupWindow* target = window.get();
  GlobalHotkeyManager hotkeys(
      host, *registrar, [target](const std::string& action) { target->handle_global_hotkey_action(action); },
      static_cast<uintptr_t>(widget.winId()));
  const auto apply_hotkeys = [target, &hotkeys](const std::optional<HotkeyConfig>& config) {
    // A session without global hot-keys (Wayland, offscreen) registers nothing: say so rather than
    // calling the hot-keys active.
    if (!hotkeys.available()) {
      target->append_debug_line("[hotkey] global hotkeys unavailable: " + hotkeys.unavailable_reason());
      return;
    }
    _apply_hotkeys(*target, [&hotkeys](bool enabled, const HotkeyBindings& bindings) {
      return hotkeys.reload(enabled, bindings);
    }, config);
  };
  window->set_hotkey_config_callback(apply_hotkeys);

  widget.show();
  app.processEvents();
  // The splash ends as the window shows: the boxes that may follow (hot-keys, environment) come
  // over the window, not under an always-on-top splash.
  progress.step(100, "done", "Startup complete...");
  splash.close();
  // The tray comes before the hot-key warning that may follow, and the warning comes inside the
  // event loop: the tray's menu answers while the box is open, and its Exit ends the run.
  const std::unique_ptr<Tray> tray = _create_tray(app, *window, app_icon);
  if (!tray) write_to_standard_error("[startup] the desktop offers no system tray; running without a tray icon\n");
  hotkeys.set_hwnd(static_cast<uintptr_t>(widget.winId()));
  // Its warning is a box of the start: none opens once a termination signal has come.
  QTimer::singleShot(0, &app, [&apply_hotkeys, &quit_on_signal] {
    if (!quit_on_signal.requested()) apply_hotkeys(std::nullopt);
  });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&hotkeys] { hotkeys.stop(); });

  if (!widget.isVisible()) widget.show();
  quit_on_signal.entering_event_loop();
  const int result = app.exec();
  shown_window = nullptr;
  // The quit has switched the lights off and saved the settings. What it could not wait for (work
  // inside a library call that does not return) is left to the process' end, and so are the window
  // and its controller, which that work may still reach once the call returns.
  if (const int retired = TimedThread::retired_bodies(); retired > 0)
    tell_left_to_process_end(std::to_string(retired) + (retired == 1 ? " retired thread" : " retired threads") +
                             " of the output");
  if (work_left_to_process_end() > 0) (void)window.release();
  return quit_on_signal.exit_code(result);
}

}  // namespace

void install_qt_message_filter() { qInstallMessageHandler(qt_message_handler); }

std::string display_unavailable_reason(const std::function<std::optional<std::string>(const char*)>& env,
                                       const std::vector<std::string>& arguments) {
  const auto set = [&env](const char* name) { return !env(name).value_or("").empty(); };
  if (set("QT_QPA_PLATFORM")) return "";
  for (const std::string& argument : arguments)
    if (argument == "-platform" || argument.starts_with("-platform=")) return "";
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return "";
  return "[startup] no display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the window cannot open. "
         "Start Brilvane from a desktop session, or run it without a window: --headless [--seconds N]\n";
}

int run_gui_startup(int& argc, char** argv, const MainWindowFactory& make_window) {
  // Qt would abort without a display; say what to do instead, before anything is written.
  const std::string no_display = display_unavailable_reason(
      [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      std::vector<std::string>(argv, argv + argc));
  if (!no_display.empty()) {
    write_to_standard_error(no_display.c_str());
    return 1;
  }
  const InterruptSignals quit_signals(TERMINATION_SIGNALS);
  install_qt_message_filter();
  const SplashTexts splash_texts = _splash_text(_read_json(_settings_path()), system_locale_name());
  clean_stale_instances_if_enabled();

  QApplication app(argc, argv);
  StartupWindow* window = nullptr;  // set once the main window exists
  QuitOnSignal quit_on_signal(quit_signals, window);
  // The channel is claimed before anything else, so a second start during the recovery box or the
  // splash is handed over instead of running beside this one.
  std::unique_ptr<SingletonChannel> channel;
  bool handed_over = _notify_existing_instance(APP_SINGLETON_NAME);
  if (!handed_over) {
    channel = _claim_singleton_channel(APP_SINGLETON_NAME, [&window] {
      if (window) show_to_front(window->widget());
    });
    // Another start holds the channel; it listens a moment after it took the lock.
    if (!channel) handed_over = _hand_over_to_channel_holder(APP_SINGLETON_NAME);
  }
  if (handed_over) {
    if (!quit_on_signal.requested())
      QMessageBox::information(nullptr, qtext(APP_NAME),
                               _settings_text(_read_json(_settings_path())).text("already_running"));
    return quit_on_signal.exit_code(0);
  }
  if (!channel) {
    write_to_standard_error(
        "[startup] another instance holds the single-instance channel but does not answer; running beside it\n");
  }
  if (quit_on_signal.requested()) return quit_on_signal.exit_code(0);
  RecoveryPrompts recovery = qt_recovery_prompts();
  recovery.terminated = [&quit_on_signal] { return quit_on_signal.requested(); };
  const bool go_on = _handle_previous_crash_dialog(recovery);
  if (!go_on || quit_on_signal.requested()) return quit_on_signal.exit_code(0);

  _start_session_marker();
  // An end that the quit could not reach in time still records the run as ended normally.
  const ProcessEndStep recorded_at_the_end([] { mark_clean_exit(); });
  // A crash log folder that cannot be written (left to root by a run under sudo) is told at once
  // on standard error and, once the window exists, in its log.
  std::string crash_log_failure;
  _install_native_crash_log(&crash_log_failure);
  if (!crash_log_failure.empty()) write_to_standard_error((crash_log_failure + "\n").c_str());
  _install_crash_hooks();
  try {
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { mark_clean_exit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { _close_native_crash_log(); });

    StartupSplash splash(splash_texts);
    splash.show();
    app.processEvents();
    SplashProgress progress(app, splash, splash_texts);
    progress.step(15, "loading", "Loading resources...");
    return run_with_window(app, window, progress, splash, quit_on_signal, make_window, crash_log_failure);
  } catch (...) {
    _on_crash(report_current_exception());
    throw;
  }
}

}  // namespace brilvane
