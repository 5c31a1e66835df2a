// Control-all and the active device group. Control-all is the checked state of its button: on, it
// checks every listed device and gives every group the main mode; off, it unchecks them. A card
// click makes its group the active one.
#include <QListWidget>
#include <QPushButton>

#include "ui/modes/syncing_guard.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_control_all_toggled(bool checked) {
  {
    // The lists' item-changed handlers must not take these checks for the user's.
    const SyncingGuard bulk(_bulk_selection_updating);
    _set_all_checked(pc_list, checked);
    _set_all_checked(wireless_added_list, checked);
    if (checked)
      for (const std::string_view group : WINDOW_GROUP_KEYS) _group_modes[std::string(group)] = _main_mode;
  }
  _sync_mode_ui_from_group(/*log=*/false);
  _sync_virtual_counts();
  _refresh_group_list_highlight();
  _sync_openrgb_selection_to_controller();
  _update_control_all_button_text();
  if (!_initializing) _save_user_settings();
  _log(QString("Control all devices: ") + (checked ? "ON" : "OFF"));
}

void MainWindow::_apply_control_all_default() {
  if (!_ui_control_all_default) return;
  if (!btn_control_all->isChecked()) {
    const QSignalBlocker blocked(btn_control_all);
    btn_control_all->setChecked(true);
  }
  _control_all_toggled(true);
}

void MainWindow::_list_check_changed_by_hand() {
  if (btn_control_all->isChecked()) {
    // Only the button: the other rows, the group modes and the settings stay as they are.
    {
      const QSignalBlocker blocked(btn_control_all);
      btn_control_all->setChecked(false);
    }
    _update_control_all_button_text();
  }
  _sync_virtual_counts();
  _refresh_group_list_highlight();
}

void MainWindow::_set_active_device_group(const std::string& group_key, bool log) {
  if (!_device_cards.contains(group_key)) return;
  _active_device_group = group_key;
  _refresh_group_list_highlight();
  _sync_mode_ui_from_group(/*log=*/false);
  _update_device_cards();
  if (!_initializing) _save_user_settings();
  if (log) _log(QString::fromStdString("Active group: " + group_key));
}

}  // namespace brilvane
