// The device scan: the HID discovery on the device worker (an output start asked for meanwhile
// follows it there), the OpenRGB discovery on the OpenRGB worker, then, on the GUI thread, the new
// device cache, the HID summary in the window log, the PC list, the microphone choice, the OpenRGB
// help (its environment check on the OpenRGB worker again) and the device cards, in that order. A
// scan asked for while one is under way follows it. The scan button shows that it is busy until
// its scan ends.
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "platform/process_control.h"
#include "transport/openrgb_device_mapping.h"
#include "ui/modes/device_scan_reading.h"
#include "ui/modes/scan_summary.h"
#include "ui/support/environment_check.h"
#include "ui/window/main_window.h"

namespace brilvane {

void MainWindow::_scan_devices() {
  if (_device_scan_running) {
    _device_scan_again = true;
    return;
  }
  _device_scan_running = true;
  _hid_scan_pending = true;
  try {
    _log("Scanning devices...");
    AppController* scanned = controller.get();
    _device_worker->post("_scan_devices", [this, scanned]() -> SerialWorker::ResultStep {
      return [this, scanned, failure = run_hid_scan(*scanned)] {
        _hid_scan_pending = false;
        if (failure) {
          _apply_device_scan(DeviceScanReading{.failure = failure});
          return;
        }
        _openrgb_worker->post("_scan_devices: OpenRGB", [this, scanned]() -> SerialWorker::ResultStep {
          return [this, reading = read_device_scan(*scanned)] { _apply_device_scan(reading); };
        });
      };
    });
  } catch (...) {
    _hid_scan_pending = false;
    _end_device_scan();
    throw;
  }
}

void MainWindow::_apply_device_scan(const DeviceScanReading& reading) {
  try {
    if (reading.devices) _device_cache = *reading.devices;
    if (reading.failure) std::rethrow_exception(reading.failure);
    for (const std::string& line : scan_summary_lines(reading.transport_status, reading.scan_info.get(), _device_cache.size()))
      _log(QString::fromStdString(line));
    _sync_pc_devices_from_cache();
    _sync_audio_source_capabilities();
    const bool openrgb_found = std::any_of(_device_cache.begin(), _device_cache.end(), [](const DevicePtr& device) {
      return device && device->uuid.starts_with(OPENRGB_UUID_PREFIX);
    });
    if (_openrgb_enabled && !openrgb_found) {
      AppController* checked = controller.get();
      ProcessControl* processes = services_.processes != nullptr ? services_.processes : &system_process_control();
      _openrgb_worker->post("_scan_devices: environment check", [this, checked, processes]() -> SerialWorker::ResultStep {
        std::optional<EnvReport> report;
        try {
          report = checked->diagnose_environment();
        } catch (...) {
          // A failing check only costs the OpenRGB help.
        }
        // Whether OpenRGB runs decides what the help says; the process table is read here, off the
        // GUI thread.
        const bool openrgb_running = report && openrgb_process_running(*processes);
        return [this, report, openrgb_running] {
          // After this step and the scan button's restore, from the event loop.
          if (report)
            QTimer::singleShot(0, this, [this, report, openrgb_running] {
              _guarded("_maybe_show_openrgb_help",
                       [&] { _maybe_show_openrgb_help(env_report_to_dict(*report), openrgb_running); });
            });
          _finish_device_scan();
        };
      });
      return;
    }
  } catch (...) {
    _end_device_scan();
    throw;
  }
  _finish_device_scan();
}

void MainWindow::_finish_device_scan() {
  try {
    _update_device_cards();
  } catch (...) {
    _end_device_scan();
    throw;
  }
  _end_device_scan();
}

void MainWindow::_end_device_scan() {
  _device_scan_running = false;
  if (_device_scan_again) {
    _device_scan_again = false;
    _scan_devices();
    return;
  }
  if (_pc_scan_busy) _restore_scan_button();
}

void MainWindow::_restore_scan_button() {
  _pc_scan_busy = false;
  btn_scan_pc->setDown(false);
  btn_scan_pc->setEnabled(true);
  btn_scan_pc->setText(_pc_scan_caption);
}

void MainWindow::_scan_pc_devices_clicked() {
  if (_pc_scan_busy) return;
  _pc_scan_busy = true;
  _pc_scan_caption = _active_text().text("discover", "Scan Devices");
  try {
    btn_scan_pc->setText(_pc_scan_caption + "...");
    btn_scan_pc->setEnabled(false);
    btn_scan_pc->setDown(true);
    for (const std::string& uuid : _checked_pc_device_uuids()) _pc_checks_before_scan.insert(uuid);
    {
      const QSignalBlocker blocked(pc_list);
      pc_list->clear();
    }
    _sync_virtual_counts();
    _refresh_group_list_highlight();
    // The scan does not block, so the emptied list and the busy caption paint without a nested event loop.
    _scan_devices();
  } catch (...) {
    if (!_device_scan_running) _restore_scan_button();
    throw;
  }
}

}  // namespace brilvane
