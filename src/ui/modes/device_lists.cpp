// The device lists, control-all, the active group, the display choice and the device scan. The
// device-lists issue builds them in full (the scan without freezing the window, the OpenRGB list
// and selection, the wireless lists).
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "ui/text/text_catalog.h"
#include "ui/text/window_defaults.h"
#include "ui/widgets/visual_mapped_slider.h"
#include "ui/window/main_window.h"

namespace brilvane {

// For now: one device name each for the monitor strip and the desk light; the other lists stay empty.
void MainWindow::_init_virtual_devices() {
  const TextTable& t = _active_text();
  _virtual_devices["monitor_strip"] = {t.text("device_monitor_strip", "Monitor Lightstrip") + "-01"};
  _virtual_devices["desk_ambient"] = {t.text("device_desk_ambient", "Desk Ambient Light") + "-01"};
  for (const char* kind : {"pc_peripheral", "wireless_discovered", "wireless_added"}) _virtual_devices[kind] = {};
}

// For now: fills the three lists from the virtual device names and recounts the wireless lists.
void MainWindow::_populate_virtual_device_lists() {
  const auto fill = [this](QListWidget* list, const char* kind, bool checkable) {
    const QSignalBlocker blocked(list);
    list->clear();
    for (const QString& name : _virtual_devices[kind]) {
      auto* item = new QListWidgetItem(name, list);
      if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
      }
    }
  };
  fill(pc_list, "pc_peripheral", true);
  fill(wireless_discovered_list, "wireless_discovered", false);
  fill(wireless_added_list, "wireless_added", true);
  _wireless_discovered_count = wireless_discovered_list->count();
  _wireless_added_count = wireless_added_list->count();
}

// For now: renames the two virtual devices in the active language.
void MainWindow::_refresh_virtual_device_names() {
  if (!pc_list) return;
  _init_virtual_devices();
}

// For now: every OpenRGB device may be driven while OpenRGB support is on, none otherwise.
void MainWindow::_sync_openrgb_selection_to_controller() {
  controller->set_openrgb_allowed_uuids(_openrgb_enabled ? std::nullopt
                                                        : std::optional<std::set<std::string>>(std::set<std::string>()));
}

void MainWindow::_reset_main_sliders_center() {
  if (!brightness_slider) return;
  {
    const QSignalBlocker blocked(brightness_slider);
    brightness_slider->setValue(brightness_slider->maximum());
  }
  controller->set_brightness(brightness_slider->maximum() / 100.0);
}

void MainWindow::_apply_control_all_default() {
  if (!_ui_control_all_default) return;
  if (!btn_control_all->isChecked()) {
    const QSignalBlocker blocked(btn_control_all);
    btn_control_all->setChecked(true);
  }
  _control_all_toggled(true);
}

// For now: gives every group the main mode when on, re-syncs the mode controls and the caption, saves and logs.
void MainWindow::_control_all_toggled(bool checked) {
  if (checked)
    for (const std::string_view group : WINDOW_GROUP_KEYS) _group_modes[std::string(group)] = _main_mode;
  _sync_mode_ui_from_group(/*log=*/false);
  _update_control_all_button_text();
  if (!_initializing) {
    _save_user_settings();
    _log(QString("Control all devices: ") + (checked ? "ON" : "OFF"));
  }
}

void MainWindow::_sync_capture_source_from_controller() {
  static const std::map<std::string, int> index_of_source = {{"auto", 0}, {"dxgi", 1}, {"wgc", 2}, {"gdi", 3}};
  const std::string source = controller->get_capture_status().source;
  const auto found = index_of_source.find(source.empty() ? "auto" : source);
  capture_source_combo->setCurrentIndex(found == index_of_source.end() ? 0 : found->second);
}

// For now: makes the group active, loads its choices into the pages, refreshes the cards, saves and logs.
void MainWindow::_set_active_device_group(const std::string& group_key, bool log) {
  if (!_device_cards.contains(group_key)) return;
  _active_device_group = group_key;
  _sync_mode_ui_from_group(/*log=*/false);
  _update_device_cards();
  if (!_initializing) _save_user_settings();
  if (log) _log(QString::fromStdString("Active group: " + group_key));
}

void MainWindow::_on_fps(double fps) { _fps.store(fps); }

// For now: follows the running state on the power button and the lock.
void MainWindow::_on_status_changed(const std::string& status) {
  _controller_status = status;
  const bool running = status == "running";
  {
    const QSignalBlocker blocked(power_btn);
    power_btn->setChecked(running);
  }
  power_btn->setIcon(_power_icon(running));
  _set_ui_locked(!running);
  _update_device_cards();
}

void MainWindow::_on_controller_button_reported(const ButtonEvent& event) {
  if (event.button != 1) return;
  power_btn->click();
  _log("Controller button: toggle power");
}

// For now: starts or stops the output on the GUI thread (issue 26 moves the discovery off it).
void MainWindow::_power_toggled(bool checked) {
  power_btn->setIcon(_power_icon(checked));
  if (checked) {
    controller->start();
    _log("Power ON");
  } else {
    controller->stop();
    _log("Power OFF");
  }
  _set_ui_locked(!checked);
}

void MainWindow::_brightness_changed(int value) { controller->set_brightness(value / 100.0); }

// For now: lists the controller's displays and selects the stored index; nothing is saved.
void MainWindow::_refresh_displays() {
  std::vector<std::string> labels = controller->list_displays();
  if (labels.empty()) labels = {"Display 0"};
  const Json capture = _settings_data.value("capture", Json::object());
  const int stored = capture.is_object() ? static_cast<int>(to_int(capture.value("display_index", Json(0))).value_or(0)) : 0;
  {
    const QSignalBlocker blocked(display_combo);
    display_combo->clear();
    for (const std::string& label : labels) display_combo->addItem(QString::fromStdString(label));
    display_combo->setCurrentIndex(std::clamp(stored, 0, display_combo->count() - 1));
  }
  controller->set_display_index(display_combo->currentIndex());
  _update_device_cards();
}

// For now: notes the scan in the window log without running a discovery (that would block the window).
void MainWindow::_scan_devices() {
  _log("Scanning devices...");
  _update_device_cards();
}

void MainWindow::_scan_pc_devices_clicked() {
  if (_pc_scan_busy) return;
  _scan_devices();
}

// For now: a manual tick switches control-all off without its handler.
void MainWindow::_pc_item_changed(QListWidgetItem*) {
  if (_bulk_selection_updating) return;
  {
    const QSignalBlocker blocked(btn_control_all);
    btn_control_all->setChecked(false);
  }
  _update_control_all_button_text();
  _sync_openrgb_selection_to_controller();
}

// For now: recounts the added wireless devices.
void MainWindow::_wireless_added_item_changed(QListWidgetItem*) {
  if (_bulk_selection_updating) return;
  _wireless_added_count = wireless_added_list->count();
  _update_device_cards();
}

// For now: hands the index to the controller; the choice is not saved.
void MainWindow::_display_changed(int index) { controller->set_display_index(index); }

void MainWindow::_sample_mode_changed(int) {
  {
    const QSignalBlocker blocked(sample_mode_combo);
    sample_mode_combo->setCurrentIndex(0);
  }
  controller->set_sample_mode("full");
}

// For now: the power hot-key switches the output; the other actions are noted in the window log.
void MainWindow::handle_global_hotkey_action(const std::string& action) {
  _guarded("handle_global_hotkey_action", [&] {
    if (action == "toggle_power") power_btn->click();
    else _log(QString::fromStdString("Hotkey: " + action));
  });
}

// For now: the hot-keys setting with the built-in bindings.
HotkeyConfig MainWindow::get_hotkey_config() { return {_ui_global_hotkeys, DEFAULT_GLOBAL_HOTKEYS()}; }

}  // namespace brilvane
