// The small operations the device lists share: the checked PC rows as the controller's OpenRGB
// selection, the highlight of the active group's checked rows, checking every row, counting.
#include <QListWidget>

#include "ui/window/main_window.h"

namespace brilvane {
namespace {

// Both tests are needed: a row counts only if the user can tick it, whatever check state it
// carries.
bool checked_user_row(const QListWidgetItem& item) {
  return (item.flags() & Qt::ItemIsUserCheckable) && item.checkState() == Qt::Checked;
}

}  // namespace

// The UUIDs come in row order and trimmed; blank ones are skipped and duplicates stay in. Before
// the list exists the result is empty.
std::vector<std::string> MainWindow::_checked_pc_device_uuids() const {
  std::vector<std::string> uuids;
  if (!pc_list) return uuids;
  for (int row = 0; row < pc_list->count(); ++row) {
    const QListWidgetItem& item = *pc_list->item(row);
    if (!checked_user_row(item)) continue;
    const QString uuid = item.data(Qt::UserRole).toString().trimmed();
    if (!uuid.isEmpty()) uuids.push_back(uuid.toStdString());
  }
  return uuids;
}

void MainWindow::_sync_openrgb_selection_to_controller() {
  if (!controller) return;
  // Always a list: no selection would mean every OpenRGB device.
  std::set<std::string> selection;
  // With OpenRGB switched off the set stays empty whatever is ticked. The set also folds duplicate
  // UUIDs into one.
  if (_openrgb_enabled)
    for (std::string& uuid : _checked_pc_device_uuids()) selection.insert(std::move(uuid));
  controller->set_openrgb_allowed_uuids(std::move(selection));
}

void MainWindow::_refresh_group_list_highlight() {
  // All three lists are cleared first, so no highlight of the previously active group is left
  // behind.
  for (QListWidget* list : {pc_list, wireless_discovered_list, wireless_added_list}) list->clearSelection();
  if (_active_device_group == "pc_peripheral") _highlight_checked_items(pc_list);
  else if (_active_device_group == "wireless_sub") _highlight_checked_items(wireless_added_list);
}

void MainWindow::_highlight_checked_items(QListWidget* list_widget) {
  list_widget->clearSelection();
  for (int row = 0; row < list_widget->count(); ++row) {
    QListWidgetItem* item = list_widget->item(row);
    if (checked_user_row(*item)) item->setSelected(true);
  }
}

// Signals are not blocked here, so the list reports itemChanged for each row whose state changes;
// a caller that wants a single reaction has to hold its handler off.
void MainWindow::_set_all_checked(QListWidget* list_widget, bool checked) {
  for (int row = 0; row < list_widget->count(); ++row)
    list_widget->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int MainWindow::_checked_count(const QListWidget* list_widget) {
  if (!list_widget) return 0;
  int count = 0;
  // The comparison adds 1 or 0, so a partially checked row counts as 0. The user-checkable flag
  // plays no part here.
  for (int row = 0; row < list_widget->count(); ++row) count += list_widget->item(row)->checkState() == Qt::Checked;
  return count;
}

}  // namespace brilvane
