/*
 * Answers both window interfaces from plain public fields, so a test sets the fields, runs the
 * settings steps and then compares the vectors. Accepted values enter through
 * _take_over_preferences; a later _save_user_settings copies them into the document and writes
 * that document to disk, so a save made before the take-over would store the old values. Texts,
 * theme and hot-key switch are read from the preferences at the moment of each call, which makes
 * the order of the steps visible in the results.
 */
#pragma once
// A main window stand-in for the settings steps: it keeps the preferences and the settings
// document, saves through a real settings store in a temporary folder, re-applies hot-keys through
// a real hot-key manager on a scripted registrar, and records every step it is asked for, in order.
// The controller records its calls ("stop" and "start" around a capture source change while it
// runs).
#include <QString>
#include <string>
#include <vector>

#include "app/settings/settings_manager.h"
#include "app/startup/hotkey_setup.h"
#include "support/fake_hotkey_registrar.h"
#include "support/temp_folder.h"
#include "ui/dialogs/settings_apply.h"
#include "ui/dialogs/settings_document.h"
#include "ui/dialogs/settings_saver.h"
#include "ui/text/background_themes.h"
#include "ui/text/text_catalog.h"
#include "ui/text/window_defaults.h"

namespace brilvane::test {

class RecordingSettingsController final : public SettingsController {
 public:
  bool is_running = true;
  std::vector<std::string> calls;

  // With is_running set, "gdi" records stop, capture_source:gdi, start; without it,
  // capture_source:gdi alone. Tests that skip the first three calls to reach the tuning depend on
  // the running form.
  void set_capture_source(const std::string& source) override {
    if (is_running) calls.push_back("stop");
    calls.push_back("capture_source:" + source);
    if (is_running) calls.push_back("start");
  }
  void set_ambient_edge_percent(double percent) override { calls.push_back("edge_percent:" + number(percent)); }
  void set_output_gamma(double gamma) override { calls.push_back("gamma:" + number(gamma)); }
  void set_game_fps_opt(bool enabled) override { calls.push_back(enabled ? "game_fps:on" : "game_fps:off"); }
  void set_output_rate_hz(int hz) override { calls.push_back("output_rate:" + std::to_string(hz)); }
  void set_capture_fps(int fps) override { calls.push_back("capture_fps:" + std::to_string(fps)); }
  bool running() const override { return is_running; }

 private:
  // QString::number drops trailing zeros, so 30.0 is recorded as "30" and 0.1 as "0.1";
  // std::to_string would give "30.000000".
  static std::string number(double value) { return QString::number(value).toStdString(); }
};

class RecordingSettingsWindow final : public SettingsWindow, public HotkeyWindow {
 public:
  explicit RecordingSettingsWindow(std::string language = "en-US")
      : store(SettingsLocations{folder / "config", folder / "bundled"}, [](const std::string&) {}),
        saver([this](const QString& line) { debug_lines.push_back(line.toStdString()); },
              [this](const QString& text) { shown_failures.push_back(text.toStdString()); }),
        hotkeys(host, registrar, [](const std::string&) {}) {
    preferences.language = std::move(language);
    // The step is recorded before the hot-keys are applied, so it counts requests, not successes.
    // The lambda holds this, so the window must not be copied or moved.
    reapply_hotkeys = [this](const std::optional<HotkeyConfig>& config) {
      steps.push_back("hotkeys");
      _apply_hotkeys(*this, [this](bool enabled, const HotkeyBindings& bindings) {
        return hotkeys.reload(enabled, bindings);
      }, config);
    };
  }

  // The declaration order matters: store is built from paths under folder, and hotkeys from host
  // and registrar, so these must come first. Destruction runs the other way, with the manager gone
  // before its registrar and the folder last.
  TempFolder folder;
  SettingsManager store;
  SettingsSaver saver;
  testing::FakeHotkeyRegistrar registrar;
  testing::FakeNativeEventHost host;
  GlobalHotkeyManager hotkeys;
  RecordingSettingsController controller;

  SettingsPreferences preferences;
  Json document = Json::object();
  std::vector<std::string> steps;       // the window operations asked for, in order
  std::vector<std::string> log_lines;   // the window log
  std::vector<std::string> debug_lines;
  std::vector<std::string> warnings;    // "<title>|<text>"
  std::vector<std::string> shown_failures;
  // Set by the constructor; a test may set it to nullptr to play a window that hands over no
  // callback.
  HotkeyReapply reapply_hotkeys;

  std::filesystem::path settings_file() const { return store.config_path(); }

  // --- SettingsWindow ---
  SettingsPreferences _settings_preferences() const override { return preferences; }
  void _take_over_preferences(const SettingsPreferences& next) override { preferences = next; }
  Json& _settings_document() override { return document; }
  SettingsController& _settings_controller() override { return controller; }
  // Looked up on each call, so a warning given after the take-over is already in the newly chosen
  // language.
  const TextTable& _active_text() const override { return brilvane::_active_text(preferences.language); }
  void _apply_background_theme() override {
    // An unknown theme is corrected in the preferences themselves, so a save that follows stores
    // the fallback and not the unknown name.
    if (!is_background_theme(preferences.background_theme))
      preferences.background_theme = std::string(FALLBACK_BACKGROUND_THEME);
    steps.push_back("theme");
  }
  void _apply_i18n() override { steps.push_back("i18n:" + preferences.language); }
  void _set_debug_panel_visible(bool visible) override {
    steps.push_back(visible ? "debug_panel:shown" : "debug_panel:hidden");
  }
  void _save_user_settings() override {
    // Recorded before the write, so a failing save is counted too.
    steps.push_back("save");
    SettingsDocumentState state;
    state.preferences = preferences;
    state.machine_id = "01234567890123456789";
    write_settings_document(document, state);
    saver.save(store, document);
    saver.flush();  // the steps' tests read the file and the reports right after
  }
  // Saves on its own, which is why a run with this default on shows two "save" steps.
  void _apply_control_all_default() override {
    steps.push_back("control_all");
    log("Control all devices: ON");
    _save_user_settings();
  }
  void _sync_openrgb_selection_to_controller() override { steps.push_back("openrgb_selection"); }
  void _set_ui_locked(bool locked) override { steps.push_back(locked ? "ui:locked" : "ui:unlocked"); }
  HotkeyReapply _hotkey_config_callback() const override { return reapply_hotkeys; }
  QString hotkey_help = "Hotkeys in use: Ctrl+Alt+P";
  QString _hotkey_help_text() const override { return hotkey_help; }

  // --- both ---
  HotkeyConfig get_hotkey_config() override { return {preferences.global_hotkeys, DEFAULT_GLOBAL_HOTKEYS()}; }
  // Title and text share one string; a test that wants the text alone cuts at the first "|".
  void warn(const std::string& title, const std::string& text) override { warnings.push_back(title + "|" + text); }
  void log(const std::string& message) override { log_lines.push_back(message); }

  // --- HotkeyWindow ---
  void append_debug_line(const std::string& line) override { debug_lines.push_back(line); }
  void set_hotkey_outcome(const HotkeyOutcome&) override {}
  void warn_hotkey_failures(const HotkeyOutcome&) override {}
  std::vector<std::string> warned_hotkey_failures() override { return {}; }
  void set_warned_hotkey_failures(const std::vector<std::string>&) override {}
};

}  // namespace brilvane::test
