#pragma once
// MainWindow: Brilvane's one top-level window. Its constructor creates the one AppController,
// takes the window's state from the build variant, the settings document and the environment,
// builds the widget tree, wires it, pushes the initial values to the controller, installs the
// controller's callbacks, creates the window's four timers and posts the delayed start-up tasks
// (displays, audio outputs, device scan, environment check, first fit to the screen, the optional
// minimise and the automatic power-on). The window owns the controller and all UI state for the
// life of the process.
//
// The class is declared once, here; its operations are split over files by concern:
//   ui/window/   construction, start-up tasks, event wiring, texts, window behaviour
//   ui/pages/    the widget tree, the page builders and the style sheet
//   ui/modes/    mode selection, previews and audio controls, device lists and status
//   ui/dialogs/  the settings and audio-settings dialogs, the install dialog
//   ui/support/  logs and the debug console, environment notices, update, diagnostics
// Its attributes live in the three records it inherits: WindowSettings (settings-derived),
// WindowRuntimeState (runtime state, timers) and WindowWidgets (the widget tree).
//
// Threads: everything runs on the GUI thread. The controller's callbacks from other threads reach
// the window queued (the button events through the `_controller_button_reported` signal, the
// status through a queued call); the frame rate is stored in the atomic `_fps`. No exception
// leaves a slot, a timer callback or an event handler: each entry point runs inside `_guarded`.
#include <QMetaType>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command/button_event.h"
#include "app/controller/app_controller.h"
#include "diag/probes/controller_state.h"
#include "ui/dialogs/audio_settings_dialog.h"
#include "ui/dialogs/runtime_tuning.h"
#include "ui/dialogs/settings_apply.h"
#include "ui/dialogs/settings_saver.h"
#include "diag/run/auto_diagnostic_runner.h"
#include "diag/run/diag_snapshot.h"
#include "ui/pages/window_widgets.h"
#include "ui/startup/startup_window.h"
#include "ui/support/language_self_check.h"
#include "ui/text/music_presets.h"
#include "ui/text/language.h"
#include "ui/text/text_table.h"
#include "ui/text/window_texts.h"
#include "ui/widgets/color_triple.h"
#include "ui/window/fit_request_guard.h"
#include "ui/window/window_runtime_state.h"
#include "ui/window/window_settings.h"

class QAbstractButton;
class QGridLayout;
class QListWidget;
class QListWidgetItem;

Q_DECLARE_METATYPE(brilvane::ButtonEvent)
Q_DECLARE_METATYPE(brilvane::DiagRunOutcome)

namespace brilvane {

class ControllerInstallDialog;
class ProcessControl;
struct DeviceScanReading;
struct FeedbackContextInputs;

// What the window is built from besides the settings document. Every member may stay empty; the
// defaults are the real ones. Tests inject a controller, an environment and a build variant.
struct MainWindowServices {
  std::function<std::unique_ptr<AppController>()> make_controller;  // empty: AppController()
  EnvReader read_env;                                               // empty: the process environment
  std::optional<BuildVariant> build_variant;                        // none: load_build_variant()
  LocaleSource locale;                                              // empty: the desktop's locale
  // Called with the name of each slot, timer task or handler as it is entered (tests watch the
  // order of construction with it).
  std::function<void(const char* entry)> on_entry;
  // Tests switch the capture of the standard output and error streams off.
  bool capture_standard_streams = true;
  // The support tools' message boxes and desktop hand-overs; none: the real ones.
  SupportPrompts* prompts = nullptr;
  // Certificate authorities the update check and the feedback post trust besides the system's.
  QList<QSslCertificate> extra_ca_certificates;
  // The feedback web form; none: FORMSPREE_ENDPOINT.
  std::optional<std::string> feedback_endpoint;
  // Makes the window's music-preview analyser; empty: a real AudioAnalyzer of 32 bands.
  std::function<std::unique_ptr<AudioAnalyzer>()> make_preview_analyzer;
  // Called with every group profile the window hands to the controller, after the call (tests
  // record the calls).
  std::function<void(const std::string& group_key, const GroupProfile& profile)> on_group_profile;
  // The process table the OpenRGB help reads; none: the system's.
  ProcessControl* processes = nullptr;
};

class MainWindow : public QWidget,
                   public StartupWindow,
                   public LanguageHost,
                   public SettingsWindow,
                   public WindowSettings,
                   public WindowRuntimeState,
                   public WindowWidgets {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowServices services = {});
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The one controller, created by the constructor; shared with the diagnostic run, whose probes
  // may outlive their time limits.
  std::shared_ptr<AppController> controller;
  // The settings document: the live copy every save writes.
  Json _settings_data;

  // --- what the start-up, the tray and the hot-keys use (StartupWindow) ---
  QWidget& widget() override { return *this; }
  QAbstractButton& power_button() override;
  void set_tray_mode_enabled(bool enabled) override;
  void handle_global_hotkey_action(const std::string& action) override;
  void set_hotkey_config_callback(HotkeyConfigCallback callback) override;
  HotkeyConfig get_hotkey_config() override;
  void append_debug_line(const std::string& line) override;
  void log(const std::string& message) override;
  void warn(const std::string& title, const std::string& text) override;
  void set_hotkey_outcome(const HotkeyOutcome& outcome) override;
  void warn_hotkey_failures(const HotkeyOutcome& outcome) override;
  std::vector<std::string> warned_hotkey_failures() override;
  void set_warned_hotkey_failures(const std::vector<std::string>& failed) override;
  QString _hotkey_help_text() const override;

  // --- construction and start-up tasks (ui/window/main_window.cpp, startup_tasks.cpp) ---
  static int _startup_delay_ms(const EnvReader& env, const std::string& env_name, int default_ms);
  void _power_on_by_default();
  void _connect_events();  // ui/window/event_wiring.cpp

  // --- texts (ui/window/window_language.cpp) ---
  const TextTable& _active_text() const override;
  std::string _resolved_language() const;
  void _apply_i18n() override;
  LanguageWidgets _language_widgets() const;

  // --- window behaviour (ui/window/) ---
  void _set_ui_locked(bool locked) override;
  void _update_device_cards() override;  // reads the transport status itself
  void _update_device_cards(const Json& transport);
  void _refresh_status_bar();
  void _sync_ui_timers();
  void _install_pc_channel_event_filter();
  void _request_pc_data_channel(const std::string& reason);
  QRect _current_available_geometry() const;
  void _apply_adaptive_layout(bool force_resize = false);
  // One geometry pass for a given available screen area (what `_apply_adaptive_layout` does with
  // the area of the window's own screen).
  void apply_adaptive_layout_for_area(const QRect& available, bool force_resize);
  void _schedule_adaptive_layout(bool force_resize = false);
  void _on_window_screen_changed();
  void _set_compact_layout(int tier);
  void _apply_background_theme() override;
  std::optional<std::filesystem::path> _brand_logo_path() const;
  void _update_brand_logo() override;

  // --- the widget tree (ui/pages/) ---
  void _build_ui();
  QFrame* _create_device_card(const std::string& card_key, const std::string& icon_kind,
                              const std::string& title_key, bool show_detail = false);
  QToolButton* _make_mode_radio(const std::string& mode_key);
  QWidget* _build_screen_page();
  QWidget* _build_music_page();
  QWidget* _build_palette_page();
  QWidget* _build_scene_page();
  void _sync_mode_preview_anchor();

  // --- mode selection and group profiles (ui/modes/) ---
  // Targets, group application and mode switching (mode_switching.cpp).
  std::vector<std::string> _target_groups() const;
  std::string _shown_mode() const;
  void _apply_group_mode_to_controller(const std::string& group_key);
  void _apply_active_mode();
  void _main_mode_toggled(QAbstractButton* button, bool checked);
  void _sync_mode_ui_from_group(bool log = true);
  void _sync_visible_mode_profiles_to_targets();
  DiagModeProfiles _mode_profiles_for_group(const std::string& group_key) const;
  // The monitor strip's choices for the diagnostic sweep, as plain values: the diagnostic run
  // takes them on the GUI thread before its worker starts.
  DiagModeProfiles _diag_mode_profiles() const;
  // Music page (music_controls.cpp).
  MusicEffectSettings _music_effect_params() const;
  const MusicPreset& _music_preset_for_group(const std::string& group_key) const;
  std::string _music_preset_key_from_ui() const;
  void _music_preset_changed(int row);
  void _music_effect_changed(int value);
  void _music_effect_commit();
  void _set_music_ui_by_key(const std::string& preset_key);
  void _sync_music_effect_controls();
  void _update_music_effect_labels() override;
  // Palette page and solid colour (palette_controls.cpp).
  PaletteProfile _palette_profile_for_group(const std::string& group_key) const;
  PaletteProfile _palette_profile_from_ui() const;
  void _set_palette_ui_by_profile(const PaletteProfile& profile);
  void _palette_apply_to_targets(const std::optional<QString>& log_msg = std::nullopt);
  void _solid_color_changed(ColorTriple rgb, bool log = true, std::optional<std::vector<std::string>> target_groups = std::nullopt,
                            bool sync_controller = true);
  void _set_palette_tab_ui(const std::string& tab_key);
  void _set_palette_card_color_ui(ColorTriple rgb);
  void _set_palette_combo_ui(const std::string& combo_key);
  void _palette_tab_changed(int index);
  void _palette_card_selected(ColorTriple rgb);
  void _palette_color_changed(ColorTriple rgb);
  void _palette_combo_selected(const std::string& combo_key);
  // Scene page (scene_controls.cpp).
  SceneProfile _scene_profile_for_group(const std::string& group_key) const;
  SceneProfile _scene_profile_from_ui() const;
  void _rebuild_scene_style_combo(const std::string& mode_key, const std::string& preferred_style) override;
  void _set_scene_ui_by_profile(const SceneProfile& profile);
  void _scene_mode_changed(int index);
  void _scene_group_changed(int index);
  void _scene_combo_changed(int index);

  // --- previews and audio controls (ui/modes/) ---
  // Strip previews and their tick (strip_previews.cpp, music_preview.cpp).
  void _update_palette_preview() override;
  void _update_palette_preview(const PaletteProfile& profile);
  void _update_scene_preview() override;
  void _update_scene_preview(const SceneProfile& profile);
  void _update_music_preview() override;
  void _clear_previews_to_black();
  void _tick_scene_animation();
  // The window's preview analyser (preview_audio_analyser.cpp): made on first use, kept for the
  // window's life; never started or stopped by `_ensure_preview_audio_analyzer`.
  AudioAnalyzer& _ensure_preview_audio_analyzer();
  void _sync_music_preview_audio_state();
  // Audio source and the controller's microphone (audio_source.cpp).
  bool _controller_mic_selectable() const;
  void _audio_source_changed(int index);
  void _sync_audio_source_capabilities() override;
  void _sync_music_source_controls();
  void _reapply_music_groups();
  void _hand_audio_source_to_output();
  // The window's calls into the sound library run on `_sound_worker` (sound_work.cpp): `job` as on
  // any serial worker; `overdue` runs on the GUI thread when it has not answered in time, after
  // the status line has said so.
  void _post_sound_work(const char* what, SerialWorker::Job job, std::function<void()> overdue = {});
  // PC audio device choice (audio_output_device.cpp).
  void _refresh_audio_output_options() override;
  void _show_audio_output_options(const std::vector<PcOutputDeviceEntry>& devices, PcOutputDeviceId automatic);
  // The device row while the sound library has not answered the list: it says so, and offers nothing.
  void _show_audio_outputs_unanswered();
  void _set_audio_output_placeholder() override;
  void _audio_output_changed(int index);
  void _apply_pc_output_device();
  // Audio capture settings (audio_capture_settings.cpp): `_accept_audio_capture_settings` takes
  // what the audio settings dialog accepted (coerced, applied with restart, preview refreshed,
  // saved).
  void _accept_audio_capture_settings(const Json& values);
  void _apply_audio_capture_settings();

  // --- device lists, scanning, power and status (ui/modes/) ---
  // Slow controller work runs on `_device_worker` (HID discoveries, the output's start and stop),
  // `_openrgb_worker` (a scan's OpenRGB discovery and its environment check) and `_sound_worker`
  // (the calls into the sound library); `_finish_device_work` ends all three before the controller
  // is stopped for good, waiting at most SERIAL_WORKER_FINISH_BOUND for the jobs under way; one
  // still in a library call then is left to the process' end, and the window with it
  // (ui/modes/device_work.cpp).
  void _create_device_work();
  void _finish_device_work();
  // Starts the output without blocking the window (ui/modes/output_power.h): `then` runs on the GUI
  // thread right after the start, and not at all when the power is switched off before it.
  void _start_output(std::function<void()> then = {});
  void _init_virtual_devices();
  QString _virtual_device_name(std::string_view kind, int idx) const;
  void _populate_virtual_device_lists();
  void _refresh_virtual_device_names() override;
  void _sync_virtual_counts();
  std::vector<std::string> _checked_pc_device_uuids() const;
  void _sync_openrgb_selection_to_controller() override;
  void _refresh_group_list_highlight();
  static void _highlight_checked_items(QListWidget* list_widget);
  static void _set_all_checked(QListWidget* list_widget, bool checked);
  static int _checked_count(const QListWidget* list_widget);  // rows checked; no list: 0
  void _sync_pc_devices_from_cache();
  // The controller found the devices of an awaited OpenRGB server: the lists and cards show them
  // as a scan would.
  void _on_openrgb_devices_found(const DeviceList& inventory);
  void _reset_main_sliders_center();
  void _apply_control_all_default() override;
  void _control_all_toggled(bool checked);
  // A check of a device list changed by hand: unchecks the control-all button without its
  // handler, then recounts the lists and highlights the active group's checked rows.
  void _list_check_changed_by_hand();
  void _update_control_all_button_text();
  void _sync_capture_source_from_controller();
  void _set_active_device_group(const std::string& group_key, bool log = true);
  void _on_fps(double fps);
  void _on_status_changed(const std::string& status);
  void _on_controller_button_reported(const ButtonEvent& event);
  void _power_toggled(bool checked);
  // Both pictures of the power button: QIcon::On (green) for the button checked, QIcon::Off (grey) otherwise.
  static QIcon _power_icon();
  void _brightness_changed(int value);
  void _refresh_displays();
  int _preferred_display_index(const std::vector<std::string>& labels) const;
  void _persist_display_selection();
  // Hands a display choice to the screen sampler; a running output restarts on it through the
  // worker, so the window never waits for the stop or for a discovery before the start.
  void _apply_display_index(int index);
  void _scan_devices();
  void _scan_pc_devices_clicked();
  void _pc_item_changed(QListWidgetItem* item);
  void _wireless_added_item_changed(QListWidgetItem* item);
  void _display_changed(int index);
  void _sample_mode_changed(int index);

  // --- settings dialogs and persistence (ui/dialogs/settings_actions.cpp) ---
  void _apply_runtime_tuning();
  void _open_settings_dialog();
  void _open_audio_settings_dialog();
  void _open_controller_install_dialog();
  void _save_user_settings() override;
  // Waits until every save handed to the saver is on disk and its failure reported.
  void _finish_settings_saves();
  SettingsPreferences _settings_preferences() const override;
  void _take_over_preferences(const SettingsPreferences& preferences) override;
  Json& _settings_document() override { return _settings_data; }
  SettingsController& _settings_controller() override;
  HotkeyReapply _hotkey_config_callback() const override { return _on_hotkey_config_changed; }

  // --- support tools and diagnostics (ui/support/) ---
  void _log(const QString& message);
  void _append_debug_line(const QString& line);
  void _drain_stream_queue();
  void _init_runtime_log_file();
  void _sync_trace_streaming();
  void _install_stream_hooks();
  void _restore_stream_hooks();
  void _check_environment();
  void _repair_environment();
  void _check_update_now(std::optional<std::string> manifest_url = std::nullopt);
  void _layout_debug_panel();
  void _set_debug_panel_visible(bool visible) override;
  void _toggle_debug_panel();
  void _on_debug_panel_closed(int result);
  void _flush_startup_notices();
  // Any thread: hands a line to the debug lines (drained on the status tick).
  void _enqueue_stream_line(std::string line);
  void _maybe_show_openrgb_help(const Json& report, bool openrgb_running);
  // The settings dialog's callbacks: the feedback tab's ticket, its chat button, the language check.
  // The ticket's record reads the window's values at once; the logs, the sound server's device
  // list and the store in the local feedback log follow on the device worker, and the post and
  // `done` on the GUI thread after.
  void _submit_feedback(const Json& ticket, FeedbackTab::FeedbackDone done);
  void _open_online_chat(const std::string& machine_id);
  void _run_i18n_self_check();
  I18nVerdict _collect_i18n_self_check();
  // The window's own values for the record, widgets included: GUI thread.
  FeedbackContextInputs _feedback_context_inputs();
  // Any thread.
  Json _runtime_log_fields() const;
  void _run_auto_diagnostics();
  void _report_auto_diag_start_failure(const std::exception& error);
  void _set_auto_diag_running(bool running);
  void _finish_auto_diagnostics(const DiagRunOutcome& outcome);
  void _tick_auto_diag_countdown();
  bool _open_text_report(const std::filesystem::path& path);
  // What a diagnostic run reads of the window's widgets and fields, taken when it starts.
  DiagWindowFacts _diag_window_facts() const;

  // Runs one entry point (a slot, a timer task, an event handler's own work): reports its name to
  // the test observer, and an exception that escapes `step` is written to the debug console as
  // "[ui] <what>: <error>" instead of reaching Qt's event loop.
  void _guarded(const char* what, const std::function<void()>& step) noexcept;

 signals:
  // The automatic diagnostic run ended (emitted on its worker thread).
  void _auto_diag_finished(const brilvane::DiagRunOutcome& outcome);
  // A hardware button of the ambient controller (emitted on the thread that read the report).
  void _controller_button_reported(const brilvane::ButtonEvent& event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Parts of the build (ui/pages/control_row_status_bar.cpp).
  QGridLayout* _build_control_row();
  QFrame* _build_status_bar();
  void _build_debug_console();

  void _install_controller_callbacks();
  // The logs, debug console, environment check, update check and feedback post (ui/support/).
  void _create_support_tools();
  LanguageCheckHost _language_check_host();
  void _post_startup_tasks_before_timers();
  void _create_timers();
  void _post_startup_tasks_after_timers();
  void _post_power_on_task();
  // The device scan's steps after the discovery (ui/modes/device_scan.cpp).
  void _apply_device_scan(const DeviceScanReading& reading);
  void _finish_device_scan();
  void _end_device_scan();
  void _restore_scan_button();
  // A single-shot task on the GUI thread, run inside `_guarded`.
  void _post_task(int delay_ms, const char* what, std::function<void()> task);

  MainWindowServices services_;

  // --- window behaviour (ui/window/) ---
  // The shutdown sequence, run by the first close that ends the application; every step runs even
  // when one before it fails.
  void _run_shutdown();
  bool _shutdown_done = false;
  // True while a geometry pass makes its own requests; the events those send run no pass.
  bool _adaptive_requesting = false;
  // A pass came while the window was minimised: the window is fitted once it is restored.
  bool _adaptive_after_restore = false;
  // The last size and frame position a pass asked the window manager for.
  FitRequestGuard<QSize> _fit_size_guard;
  FitRequestGuard<QPoint> _fit_position_guard;
  // The controller as the settings steps drive it (made on first use).
  std::unique_ptr<AppControllerSettings> _controller_settings;
  // The settings dialogs and the install dialog between their openings (children of the window).
  QPointer<SettingsDialog> _settings_dialog;
  QPointer<AudioSettingsDialog> _audio_settings_dialog;
  QPointer<ControllerInstallDialog> _install_dialog;
  // Writes the document; a failure is logged and shown once until a save succeeds again. What the
  // file holds after each save or look reaches the controller, which takes in the OpenRGB server's
  // address a hand edit corrected.
  SettingsSaver _settings_saver{
      [this](const QString& line) { _append_debug_line(line); },
      [this](const QString& text) {
        show_warning_without_waiting(this, _active_text().text("settings", QStringLiteral("Settings")), text);
      },
      [this](const Json& file) { controller->take_in_openrgb_address(file); }};
};

}  // namespace brilvane
