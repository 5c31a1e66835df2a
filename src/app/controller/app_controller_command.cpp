// AppController: the ambient controller's command side — its components wired to the primary
// route, the control lock and the combined worker, and the public operations that reach them.
#include <algorithm>

#include "app/command/ambient_controller_info.h"
#include "app/controller/app_controller.h"

namespace brilvane {

// Hands out callbacks, not a snapshot: each call loads the current route, so components built once
// follow every later rediscovery. Transport and device are two separate loads, so a route change
// can fall between them unless the caller holds the control lock. Both capture this, so they must
// not outlive the controller.
AmbientRoute AppController::primary_route() const {
  return AmbientRoute{
      .transport = [this] { return _hid_primary_transport.load(); },
      .device = [this] { return _hid_primary_device.load(); },
  };
}

// The order matters: the channel takes the button monitor's address, and the link commands and
// layout writer take references to objects built just before them. The combined worker must
// already exist, as it is dereferenced here.
void AppController::build_command_side() {
  _ambient_button_monitor =
      std::make_unique<AmbientButtonMonitor>(primary_route(), _hid_control_lock, clock_, on_button_event,
                                             AmbientButtonMonitor::JOIN_TIMEOUT_S * join_timeout_scale_);
  // Button reports that a transaction meets go to the monitor's handler, so no press is lost.
  _ambient_command_channel = std::make_unique<AmbientCommandChannel>(
      primary_route(), _hid_control_lock, *_combined_hid_worker, clock_,
      [monitor = _ambient_button_monitor.get()](std::span<const uint8_t> payload) {
        // The captured pointer is raw and owns nothing, so the monitor must live as long as the
        // channel can call this.
        monitor->_handle_ambient_button_report(payload);
      });
  _install_mode = std::make_unique<InstallMode>(
      primary_route(), _hid_control_lock,
      InstallModeLinks{
          .combined_worker = *_combined_hid_worker,
          .clear_pending_hid_output = [this] { clear_pending_hid_output(); },
          .link_state = _ambient_link,
          .output_fps = [this] { return _coerce_output_fps(Json(target_fps.load())); },
      },
      clock_);
  _ambient_link_commands = std::make_unique<AmbientLinkCommands>(primary_route(), _hid_control_lock,
                                                                 *_combined_hid_worker, _ambient_link, *_install_mode);
  _install_layout_writer = std::make_unique<InstallLayoutWriter>(
      primary_route(), _hid_control_lock,
      InstallLayoutLinks{
          .channel = *_ambient_command_channel,
          .install_mode = *_install_mode,
          .combined_worker = *_combined_hid_worker,
          .replace_primary_device = [this](const DevicePtr& routed,
                                           DevicePtr updated) { replace_primary_device(routed, std::move(updated)); },
      },
      clock_);
}

// Swaps the device object while the transport stays. The match is by object, not uuid, so an
// update prepared for a route that has since been replaced is dropped. The null test matters: with
// no route, null would equal null and a device would be stored without a transport.
void AppController::replace_primary_device(const DevicePtr& routed, DevicePtr updated) {
  std::lock_guard control(_hid_control_lock);
  if (!routed || _hid_primary_device.load() != routed) return;
  _hid_primary_device.store(updated);
  if (device_manager->active_device == routed) device_manager->active_device = updated;
  if (_active_device.load() == routed) _active_device.store(updated);
  // Replacing in place keeps the inventory order, so {P, D} becomes {P', D} and an index given to
  // select_device still means the same entry.
  _devices.update([&](DeviceList& devices) { std::replace(devices.begin(), devices.end(), routed, updated); });
  _sync_hid_workers();
}

void AppController::request_pc_data_channel_switch(const std::string& reason) {
  _ambient_link_commands->request_pc_data_channel_switch(reason);
}

bool AppController::pc_data_channel_switch_pending() const {
  return _ambient_link_commands->pc_data_channel_switch_pending();
}

// The namespace qualifier is needed: inside the class the bare name finds this member, which takes
// no argument.
Json AppController::get_ambient_controller_info() const {
  return brilvane::get_ambient_controller_info(_hid_primary_device.load());
}

Json AppController::write_install_layout(const InstallLayoutRequest& request) {
  return _install_layout_writer->write_install_layout(request);
}

Json AppController::enter_install_mode() { return _install_mode->enter_install_mode(); }

void AppController::exit_install_mode() { _install_mode->exit_install_mode(); }

double AppController::install_mode_phase(std::optional<double> now) const {
  return _install_mode->install_mode_phase(now);
}

bool AppController::send_install_test_frame_once() { return _install_mode->send_install_test_frame_once(); }

}  // namespace brilvane
