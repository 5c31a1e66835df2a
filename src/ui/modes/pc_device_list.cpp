// The list of the PC's OpenRGB devices: rebuilt from every scan with the checks carried over by
// uuid, and each change of a check handed to the controller at once. A check changed by hand
// turns control-all off.
#include <QListWidget>
#include <QPushButton>
#include <set>
#include <utility>

#include "ui/modes/pc_device_rows.h"
#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// One row: the text, the uuid under the user role, checkable.
QListWidgetItem* make_pc_device_item(const QString& text, const QString& uuid, bool checked) {
  auto* item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, uuid);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

void MainWindow::_sync_pc_devices_from_cache() {
  if (!pc_list) return;
  const auto empty_list = [this] {
    {
      const QSignalBlocker blocked(pc_list);
      pc_list->clear();
    }
    _virtual_devices["pc_peripheral"] = {};
    _sync_virtual_counts();
    _refresh_group_list_highlight();
  };
  if (!_openrgb_enabled) {
    empty_list();
    controller->set_openrgb_allowed_uuids(std::set<std::string>());
    return;
  }
  const std::vector<std::string> checked_before = _checked_pc_device_uuids();
  std::set<std::string> was_checked = std::exchange(_pc_checks_before_scan, {});
  was_checked.insert(checked_before.begin(), checked_before.end());
  DeviceList listed;
  for (const DevicePtr& device : _device_cache)
    if (device && is_openrgb_device(*device)) listed.push_back(device);
  if (listed.empty()) {
    empty_list();
    _sync_openrgb_selection_to_controller();
    return;
  }

  std::vector<QString> names;
  {
    const QSignalBlocker blocked(pc_list);
    pc_list->clear();
    const bool control_all = btn_control_all->isChecked();
    int position = 0;
    for (const DevicePtr& device : listed) {
      ++position;
      QString base = qtext(trim(device->name));
      if (base.isEmpty()) base = _virtual_device_name("pc", position);
      const std::string uuid(trim(device->uuid));
      pc_list->addItem(make_pc_device_item(pc_row_text(base, device->total_leds()), qtext(uuid),
                                           control_all || was_checked.contains(uuid)));
      if (names.size() < VIRTUAL_PC_NAMES) names.push_back(base);
    }
  }
  _virtual_devices["pc_peripheral"] = std::move(names);
  _sync_virtual_counts();
  _refresh_group_list_highlight();
  _sync_openrgb_selection_to_controller();
}

void MainWindow::_on_openrgb_devices_found(const DeviceList& inventory) {
  // A scan under way brings its own list when it ends.
  if (_device_scan_running) return;
  _device_cache = inventory;
  _sync_pc_devices_from_cache();
  _update_device_cards();
}

void MainWindow::_pc_item_changed(QListWidgetItem*) {
  if (_bulk_selection_updating) return;
  _list_check_changed_by_hand();
  _sync_openrgb_selection_to_controller();
}

}  // namespace brilvane
