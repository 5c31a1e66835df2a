#include "ui/window/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include "platform/owned_files.h"
#include "ui/dialogs/settings_file_watch.h"
#include "ui/dialogs/window_modal.h"
#include "ui/text/background_themes.h"
#include "ui/text/music_presets.h"
#include "ui/text/palette_tables.h"
#include "ui/text/window_defaults.h"
#include "ui/widgets/event_guard.h"
#include "utils/product_env.h"

namespace brilvane {
namespace {

WindowSettingsTables window_settings_tables() {
  WindowSettingsTables tables;
  for (const MusicPreset& preset : MUSIC_PRESETS()) tables.music_preset_keys.push_back(preset.key);
  for (const PaletteCombination& combo : PALETTE_COMBINATIONS()) tables.palette_combo_keys.push_back(combo.key);
  tables.is_background_theme = [](std::string_view key) { return is_background_theme(key); };
  tables.builtin_update_manifest_url = UPDATE_MANIFEST_URL();
  tables.builtin_chat_url = TAWK_CHAT_URL();
  return tables;
}

}  // namespace

MainWindow::MainWindow(MainWindowServices services) : QWidget(nullptr), services_(std::move(services)) {
  qRegisterMetaType<ButtonEvent>();
  qRegisterMetaType<DiagRunOutcome>();
  if (!services_.read_env) services_.read_env = process_env;

  // A frame without a maximise box: the window has one fixed size per screen.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  connect(this, &MainWindow::_auto_diag_finished, this, [this](const DiagRunOutcome& outcome) {
    _guarded("_finish_auto_diagnostics", [&] { _finish_auto_diagnostics(outcome); });
  });
  _initializing = true;

  const BuildVariant variant = services_.build_variant.value_or(load_build_variant());
  if (services_.make_controller) {
    controller = services_.make_controller();
  } else {
    // A discovery still under way at shutdown ends at its next wait instead of holding the exit.
    AppControllerDeps deps;
    deps.interrupted = [interrupted = _device_work_interrupted] { return interrupted->load(); };
    controller = std::make_unique<AppController>(std::move(deps));
  }
  _create_device_work();

  // The controller has loaded (and perhaps migrated) the document already; the window reads it
  // again and keeps this copy as the one every save writes.
  WindowSettingsReading reading = read_window_settings(controller->settings_manager->load(), variant,
                                                       services_.read_env, window_settings_tables());
  static_cast<WindowSettings&>(*this) = std::move(reading.settings);
  _settings_data = std::move(reading.document);
  _create_support_tools();
  // Written off the GUI thread like every save; a failure is told as theirs are, once the window
  // runs, and the next save writes the id again.
  if (reading.machine_id_changed) _settings_saver.save(*controller->settings_manager, _settings_data);
  // The user may edit the file by hand while the window runs: the file is read again then (each save
  // reads it too), so what the program takes in of an edit reaches it without a save or a restart.
  new SettingsFileWatch(
      controller->settings_manager->config_path(),
      [this] { _settings_saver.look_at_file(*controller->settings_manager); }, this);

  _app_started_at = QDateTime::currentDateTime();
  _app_session_id = QUuid::createUuid().toString(QUuid::Id128);
  _runtime_log_enabled = trim(product_env("RUNTIME_LOG", services_.read_env).value_or("1")) != "0";
  _init_runtime_log_file();
  _init_virtual_devices();

  _build_ui();
  _connect_events();
  _populate_virtual_device_lists();
  _sync_openrgb_selection_to_controller();
  controller->set_audio_source(_music_source);
  controller->audio_analyzer->set_capture_settings(_audio_capture_settings);
  controller->set_sample_mode("full");
  _reset_main_sliders_center();
  _apply_control_all_default();
  _apply_i18n();
  _sync_capture_source_from_controller();
  _apply_runtime_tuning();
  const Rgb solid = controller->scene_manager->solid_color();
  _solid_color_changed({solid.r, solid.g, solid.b}, /*log=*/false);
  _set_active_device_group(_active_device_group, /*log=*/false);
  _sync_mode_ui_from_group(/*log=*/false);
  _apply_active_mode();
  _set_ui_locked(!controller->running);

  _install_controller_callbacks();
  _sync_trace_streaming();
  _post_startup_tasks_before_timers();
  _create_timers();
  _sync_ui_timers();
  _install_stream_hooks();
  _append_debug_line(_support_logs->boot_line());
  _post_startup_tasks_after_timers();
  _initializing = false;
  _install_pc_channel_event_filter();
  _post_power_on_task();
}

MainWindow::~MainWindow() {
  // Nothing may call into the window while it goes: a diagnostic run first (its probes give the
  // controller's trace receiver back when they end), the controller's threads next, then the
  // children (whose signals reach the window's members) while every member is still alive.
  set_refused_link_listener({});
  run_guarded("window shutdown: diagnosis", [this] { _auto_diag_runner.reset(); });
  controller->on_fps = nullptr;
  controller->on_status = nullptr;
  controller->on_openrgb_devices_found = nullptr;
  controller->on_button_event = nullptr;
  controller->on_trace = nullptr;
  // A running environment check ends before the controller it asks goes.
  _env_check.reset();
  run_guarded("window shutdown: device work", [this] { _finish_device_work(); });
  if (_pc_channel_event_filter_installed && qApp) qApp->removeEventFilter(this);
  if (!_shutdown_done) {
    run_guarded("window shutdown", [this] {
      controller->stop(/*disconnect=*/true);
    });
  }
  _restore_stream_hooks();
  _debug_console->set_widgets({});
  while (!children().isEmpty()) delete children().constFirst();
}

void MainWindow::_install_controller_callbacks() {
  // The loop thread only stores the rate; everything that touches widgets is queued to the GUI
  // thread, also when the caller is the GUI thread itself.
  controller->on_fps = [this](double fps) { _on_fps(fps); };
  controller->on_status = [this](const std::string& status) {
    QMetaObject::invokeMethod(
        this, [this, status] { _guarded("_on_status_changed", [&] { _on_status_changed(status); }); },
        Qt::QueuedConnection);
  };
  controller->on_openrgb_devices_found = [this](const DeviceList& inventory) {
    QMetaObject::invokeMethod(
        this, [this, inventory] { _guarded("_on_openrgb_devices_found", [&] { _on_openrgb_devices_found(inventory); }); },
        Qt::QueuedConnection);
  };
  controller->on_button_event = [this](const ButtonEvent& event) { emit _controller_button_reported(event); };
  connect(
      this, &MainWindow::_controller_button_reported, this,
      [this](const ButtonEvent& event) {
        _guarded("_on_controller_button_reported", [&] { _on_controller_button_reported(event); });
      },
      Qt::QueuedConnection);
}

void MainWindow::_guarded(const char* what, const std::function<void()>& step) noexcept {
  if (services_.on_entry) run_guarded("entry observer", [&] { services_.on_entry(what); });
  run_guarded(what, step);
}

// --- what the start-up, the tray and the hot-keys use ---

QAbstractButton& MainWindow::power_button() { return *power_btn; }

void MainWindow::set_hotkey_config_callback(HotkeyConfigCallback callback) {
  _on_hotkey_config_changed = std::move(callback);
}

void MainWindow::append_debug_line(const std::string& line) { _append_debug_line(QString::fromStdString(line)); }

void MainWindow::log(const std::string& message) { _log(QString::fromStdString(message)); }

void MainWindow::warn(const std::string& title, const std::string& text) {
  window_modal_box(this, QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace brilvane
