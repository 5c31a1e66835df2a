// The settings dialogs and the settings save as the window calls them. The settings steps
// themselves live beside this file (settings_apply, runtime_tuning, settings_document,
// settings_saver); here the window hands them its own fields and parts.
#include <QComboBox>

#include "ui/dialogs/audio_settings_dialog.h"
#include "ui/modes/display_choice.h"
#include "ui/text/window_defaults.h"
#include "ui/dialogs/window_preferences.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Without a selector the first known source stands in. A selector with no current row gives an
// empty string.
std::string selected_capture_source(const QComboBox* combo) {
  return combo ? combo->currentData().toString().toStdString() : std::string(CAPTURE_SOURCE_KEYS[0]);
}

}  // namespace

SettingsPreferences MainWindow::_settings_preferences() const {
  return window_preferences(*this, selected_capture_source(capture_source_combo));
}

// Needs the selector to exist, unlike the reading side above. Since _settings_preferences reads
// the source back from the selector, selecting the row here is what makes the new source count in
// later reads and saves.
void MainWindow::_take_over_preferences(const SettingsPreferences& preferences) {
  store_window_preferences(*this, preferences);
  capture_source_combo->setCurrentIndex(capture_source_row(preferences.capture_source));
}

// The adapter is made on first use and then reused. It holds a reference to *controller, so the
// controller must exist before the first call and stay the same object as long as the adapter is
// used.
SettingsController& MainWindow::_settings_controller() {
  if (!_controller_settings) _controller_settings = std::make_unique<AppControllerSettings>(*controller);
  return *_controller_settings;
}

void MainWindow::_apply_runtime_tuning() { apply_runtime_tuning(_settings_controller(), _settings_preferences()); }

void MainWindow::_open_settings_dialog() {
  SettingsDialogCallbacks callbacks;
  // These callbacks capture the window and can outlast this call inside the kept dialog; the
  // dialog is the window's child, so it does not outlive the window.
  callbacks.on_feedback = [this](const Json& ticket, FeedbackTab::FeedbackDone done) {
    _submit_feedback(ticket, std::move(done));
  };
  callbacks.on_open_chat = [this](const std::string& machine_id) { _open_online_chat(machine_id); };
  callbacks.on_check_update = [this](const std::string& manifest_url) { _check_update_now(manifest_url); };
  callbacks.on_i18n_check = [this] { _run_i18n_self_check(); };
  callbacks.prompts = _prompts;
  open_settings_dialog(*this, this, _machine_id, callbacks, _settings_dialog);
}

void MainWindow::_open_audio_settings_dialog() {
  // Does nothing unless full audio tuning is shown and the music source is exactly "pc".
  if (!_show_full_audio_tuning || _music_source != "pc") return;
  if (const std::optional<Json> accepted =
          run_audio_settings_dialog(this, _active_text(), _audio_capture_settings, _audio_settings_dialog))
    _accept_audio_capture_settings(*accepted);
}

void MainWindow::_save_user_settings() {
  // What the music, palette and scene pages show belongs to the groups they edit.
  _sync_visible_mode_profiles_to_targets();
  // Fills _settings_data in place from the window's current state. It must follow the sync above,
  // or edits on the visible pages would be missing from their groups' profiles, and precede the
  // save, which takes this same document.
  write_settings_document(
      _settings_data,
      window_document_state(
          *this, selected_capture_source(capture_source_combo), _music_effect_params().to_json(),
          [this](const std::string& group) { return _scene_profile_for_group(group); },
          [this](const std::string& group) { return _palette_profile_for_group(group); }));
  _settings_saver.save(*controller->settings_manager, _settings_data);
}

void MainWindow::_finish_settings_saves() { _settings_saver.flush(); }

}  // namespace brilvane
