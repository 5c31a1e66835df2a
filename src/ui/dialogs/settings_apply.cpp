/*
 * Runs the settings dialog and carries an accepted record into the window, the controller, the
 * saved document and the start-up registration. The window's preferences are read before the
 * dialog opens, so that the old start-up choice can be compared with the new one afterwards. The
 * new values go into the window first, because later steps such as the save work from the window's
 * own state.
 */
#include "ui/dialogs/settings_apply.h"

#include <QStringList>
#include <memory>

#include "ui/dialogs/kept_dialog.h"
#include "ui/dialogs/settings_document.h"
#include "ui/text/window_texts.h"

namespace brilvane {
namespace {

// The change asks for an elevated start: the administrator switch was just switched on, or stays on
// while start with the desktop was just switched on.
bool asks_for_an_elevated_start(const StartupChoice& previous, const StartupChoice& chosen) {
  // With the administrator switch already on, turning start with the desktop from off to on
  // counts; turning it off does not.
  return chosen.auto_start_admin && (!previous.auto_start_admin || (chosen.auto_start && !previous.auto_start));
}

}  // namespace

bool open_settings_dialog(SettingsWindow& window, QWidget* parent, const std::string& machine_id,
                          const SettingsDialogCallbacks& callbacks, QPointer<SettingsDialog>& kept) {
  const SettingsPreferences current = window._settings_preferences();
  const StartupChoice previous{current.auto_start, current.auto_start_admin};
  const TextTable& t = window._active_text();
  Json record = settings_dialog_record(current, _background_theme_options(t));
  record["hotkeys_help"] = window._hotkey_help_text().toStdString();
  // The dialog is built in the window's language: one kept from another language is replaced.
  std::unique_ptr<SettingsDialog> unowned;
  // The guarded pointer notices when the dialog is destroyed while exec() runs its own event loop.
  // `unowned` is declared outside so that a dialog without a parent lives until this function
  // returns.
  const QPointer<SettingsDialog> dialog = &dialog_for_opening(kept, unowned, parent, t, record, [&] {
    return std::make_unique<SettingsDialog>(parent, t, record, machine_id, callbacks.on_feedback,
                                            callbacks.on_open_chat, callbacks.on_check_update,
                                            callbacks.on_i18n_check, callbacks.prompts);
  });
  // exec() must come first: the null test is about what happened while the dialog was open.
  if (dialog->exec() != QDialog::Accepted || !dialog) return false;
  apply_accepted_settings(window, dialog->get_values(), previous);
  return true;
}

void apply_accepted_settings(SettingsWindow& window, const Json& accepted, const StartupChoice& previous,
                             const windows_startup::StartupMechanisms& mechanisms) {
  const SettingsPreferences next = take_over_accepted(accepted, window._settings_preferences());
  window._take_over_preferences(next);
  window._apply_background_theme();

  SettingsController& controller = window._settings_controller();
  // The source is taken from the accepted record itself; the merged preferences supply it when the
  // record is no object or lacks the key.
  const Json source = accepted.is_object() ? accepted.value("capture_source", Json(next.capture_source))
                                           : Json(next.capture_source);
  controller.set_capture_source(text_of(source));
  // Written into the document before _save_user_settings below, so the save includes the source
  // and its user-selected mark.
  Json& capture = settings_section(window._settings_document(), "capture");
  capture["source"] = text_of(source);
  capture["source_user_selected"] = true;
  controller.set_ambient_edge_percent(next.ambient_edge_percent);
  controller.set_output_gamma(next.output_gamma);
  apply_runtime_tuning(controller, next);

  window._apply_i18n();
  window._set_debug_panel_visible(next.debug_console);
  window._save_user_settings();
  if (next.control_all_default) window._apply_control_all_default();
  window._sync_openrgb_selection_to_controller();
  // Asks for the running state after the source change, which may have restarted the output.
  window._set_ui_locked(!controller.running());
  if (const SettingsWindow::HotkeyReapply reapply = window._hotkey_config_callback())
    reapply(window.get_hotkey_config());

  const StartupChoice chosen{next.auto_start, next.auto_start_admin};
  // An unchanged choice leaves the existing registration alone and can raise no warning.
  if (chosen != previous) {
    const Status startup = _apply_startup_preferences(window, next, mechanisms);
    const TextTable& t = window._active_text();
    QStringList told;
    // Looks at what was asked for, not at the result of the registration, so the user is told even
    // when that step reports success.
    const bool unavailable = asks_for_an_elevated_start(previous, chosen) && !mechanisms.admin_task->supported();
    if (unavailable) told << t.text("startup_admin_unavailable");
    // Each failed step in words; an unavailable start as admin is told once.
    told << startup_failure_lines(startup, chosen, mechanisms.admin_task->supported(), t);
    // The same sentence can come from both sources above; one copy is kept.
    told.removeDuplicates();
    if (!told.isEmpty())
      window.warn(t.text("settings", QStringLiteral("Settings")).toStdString(), told.join("\n\n").toStdString());
  }
  window.log("Settings updated");
}

Status _apply_startup_preferences(SettingsWindow& window, const SettingsPreferences& preferences,
                                  const windows_startup::StartupMechanisms& mechanisms) {
  // The outcome is logged either way and returned; warning the user is left to the caller.
  const Status status = windows_startup::apply(preferences.auto_start, preferences.auto_start_admin, mechanisms);
  window.log((status.ok ? "Startup policy applied: " : "Startup policy failed: ") + status.code);
  return status;
}

}  // namespace brilvane
