#pragma once
// The settings button and what follows an accepted settings dialog. The dialog is only shown
// here; everything it changes is applied by `apply_accepted_settings`, one operation over the
// accepted record, so every step is tested without a modal dialog:
//   take the values over into the window; apply the theme and the capture source (a running
//   output restarts, even for the same source) and mark the source as the user's choice; hand
//   sampling range, gamma and the runtime tuning to the controller; re-text the window; show or
//   hide the debug panel; save the document; switch control-all on when that is the default;
//   resend the OpenRGB selection; lock the controls unless the output runs; register the global
//   hot-keys again; when the start-up choice changed, register start with the desktop (an XDG
//   autostart entry on Linux) and warn when that failed; log "Settings updated". Where the system
//   has no elevated log-on start (Linux), a choice that asks for one is told so plainly in that
//   warning ("startup_admin_unavailable"), with or without start with the desktop ticked beside it
//   (the missing task is not told again as a code), and the switch stays stored as the user set it.
// A failed save is the saver's to report (logged, shown once); the steps after it still run.
// GUI thread only.
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "ui/dialogs/runtime_tuning.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/settings_preferences.h"
#include "ui/dialogs/startup_failure_text.h"
#include "ui/text/text_table.h"
#include "utils/hotkey_text.h"
#include "utils/status.h"
#include "utils/windows_startup.h"

class QWidget;

namespace brilvane {

// What the settings steps need of the main window. The operation names are the window's own.
class SettingsWindow {
 public:
  // Registers the global hot-keys again (the window's configuration when none is given).
  using HotkeyReapply = std::function<void(const std::optional<HotkeyConfig>&)>;

  virtual ~SettingsWindow() = default;
  // The window's preferences; capture_source is the current data of its capture source selector.
  virtual SettingsPreferences _settings_preferences() const = 0;
  // Stores the preferences in the window's fields and selects their capture source in the selector.
  virtual void _take_over_preferences(const SettingsPreferences& preferences) = 0;
  // The settings document the window keeps and saves whole.
  virtual Json& _settings_document() = 0;
  virtual SettingsController& _settings_controller() = 0;
  virtual const TextTable& _active_text() const = 0;
  virtual void _apply_background_theme() = 0;  // an unknown theme becomes the first one
  virtual void _apply_i18n() = 0;
  virtual void _set_debug_panel_visible(bool visible) = 0;
  virtual void _save_user_settings() = 0;
  virtual void _apply_control_all_default() = 0;
  virtual void _sync_openrgb_selection_to_controller() = 0;
  virtual void _set_ui_locked(bool locked) = 0;
  virtual HotkeyConfig get_hotkey_config() = 0;
  // The hot-key help naming the keys in force.
  virtual QString _hotkey_help_text() const = 0;
  // The start-up's hot-key re-apply callback; empty when none was handed over.
  virtual HotkeyReapply _hotkey_config_callback() const = 0;
  // A modal warning box over the window.
  virtual void warn(const std::string& title, const std::string& text) = 0;
  // A line of the window log.
  virtual void log(const std::string& message) = 0;
};

// The settings dialog's callbacks, handed through to it.
struct SettingsDialogCallbacks {
  SettingsDialog::FeedbackCallback on_feedback;
  SettingsDialog::ChatCallback on_open_chat;
  SettingsDialog::CheckUpdateCallback on_check_update;
  SettingsDialog::I18nCheckCallback on_i18n_check;
  SupportPrompts* prompts = nullptr;  // none: the desktop's
};

// The settings button: shows the dialog over `parent` with the window's preferences and, when it is
// saved, applies the accepted record. Returns whether it was saved; a cancelled dialog changes
// nothing. The dialog is `parent`'s child and stays in `kept` for the next opening, which sets it
// afresh (see SettingsDialog::reopen); one is made when none is kept or the one kept belongs to
// another parent or language, with the callbacks of that opening. Without a parent the dialog
// lasts one opening.
bool open_settings_dialog(SettingsWindow& window, QWidget* parent, const std::string& machine_id,
                          const SettingsDialogCallbacks& callbacks, QPointer<SettingsDialog>& kept);

// Every step after Save, in order (see the file comment). `previous` is the start-up choice the
// window had when the dialog opened. Errors of the window's and controller's operations reach the
// caller; the steps done before stay done.
void apply_accepted_settings(
    SettingsWindow& window, const Json& accepted, const StartupChoice& previous,
    const windows_startup::StartupMechanisms& mechanisms = windows_startup::StartupMechanisms::native());

// Registers start with the desktop for the preferences' switches and logs "Startup policy
// applied: <detail>" or "Startup policy failed: <detail>". Never throws.
Status _apply_startup_preferences(
    SettingsWindow& window, const SettingsPreferences& preferences,
    const windows_startup::StartupMechanisms& mechanisms = windows_startup::StartupMechanisms::native());

}  // namespace brilvane
