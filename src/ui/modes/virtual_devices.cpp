// The window's record of device names per kind (the feedback context reports its counts), the two
// hidden wireless lists and their counts, and the PC list's new texts after a change of language.
#include <QListWidget>
#include <QPushButton>
#include <map>

#include "ui/modes/pc_device_rows.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_init_virtual_devices() {
  const TextTable& t = _active_text();
  _virtual_devices["monitor_strip"] = {virtual_device_name(t, "monitor_strip", 1)};
  _virtual_devices["desk_ambient"] = {virtual_device_name(t, "desk_ambient", 1)};
  for (const char* kind : {"pc_peripheral", "wireless_discovered", "wireless_added"}) _virtual_devices[kind] = {};
}

QString MainWindow::_virtual_device_name(std::string_view kind, int idx) const {
  return virtual_device_name(_active_text(), kind, idx);
}

void MainWindow::_populate_virtual_device_lists() {
  // Nothing fills the lists yet: the PC list waits for the first scan, the wireless lists stay empty.
  for (QListWidget* list : {pc_list, wireless_discovered_list, wireless_added_list}) {
    const QSignalBlocker blocked(list);
    list->clear();
  }
  _sync_virtual_counts();
  _refresh_group_list_highlight();
}

void MainWindow::_refresh_virtual_device_names() {
  if (!pc_list) return;
  _init_virtual_devices();

  std::map<std::string, DevicePtr> by_uuid;
  for (const DevicePtr& device : _device_cache)
    if (device && !trim(device->uuid).empty()) by_uuid[device->uuid] = device;

  std::vector<QString> names;
  {
    // New texts are no change of a check: control-all stays as it is.
    const QSignalBlocker blocked(pc_list);
    for (int row = 0; row < pc_list->count(); ++row) {
      QListWidgetItem* item = pc_list->item(row);
      const QString uid = item->data(Qt::UserRole).toString().trimmed();
      if (uid.isEmpty()) continue;
      const QString numbered = "OpenRGB Device " + QString::number(row + 1);
      QString base, text;
      if (const auto found = by_uuid.find(uid.toStdString()); found != by_uuid.end()) {
        base = qtext(trim(found->second->name));
        if (base.isEmpty()) base = numbered;
        text = pc_row_text(base, found->second->total_leds());
      } else {
        // Gone from the last scan: the row keeps its text.
        text = item->text().trimmed();
        base = pc_row_base_name(text);
        if (base.isEmpty()) base = numbered;
      }
      item->setText(text);
      names.push_back(base);
    }
  }
  if (!names.empty()) {
    names.resize(std::min(names.size(), VIRTUAL_PC_NAMES));
    _virtual_devices["pc_peripheral"] = std::move(names);
  } else if (pc_list->count() > 0) {
    pc_list->clear();
  }
}

void MainWindow::_sync_virtual_counts() {
  _wireless_discovered_count = wireless_discovered_list->count();
  _wireless_added_count = wireless_added_list->count();
  _update_device_cards();
}

void MainWindow::_wireless_added_item_changed(QListWidgetItem*) {
  if (_bulk_selection_updating) return;
  // Unlike a PC row, no OpenRGB selection follows.
  _list_check_changed_by_hand();
}

}  // namespace brilvane
