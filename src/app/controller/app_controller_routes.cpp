// AppController: taking HID routes down, the transport status and the two device tests.
//
// The combined worker sends under the control lock, so the primary transport can be closed at any
// moment under it. The desk worker sends without it: its endpoint is cleared first and the
// transport then closed, and the transport's own mutex lets a packet already being written finish
// before the handle goes.
#include "app/routing/ambient_route.h"
#include "app/controller/app_controller.h"
#include "app/routing/desk_role.h"

namespace brilvane {
namespace {

void close_quietly(const std::shared_ptr<HIDTransport>& transport) {
  if (!transport) return;
  try {
    transport->disconnect();
  } catch (...) {
  }
}

}  // namespace

void AppController::_disconnect_routed_transports() {
  std::lock_guard control(_hid_control_lock);
  _disconnect_primary_hid();
  _disconnect_secondary_hid();
  try {
    device_manager->openrgb_transport->disconnect();
  } catch (...) {
  }
  _openrgb_devices.store(std::make_shared<const DeviceList>());
  std::lock_guard owed(_openrgb_blackout_lock);
  _openrgb_blackout = {};  // no device is left to darken
}

void AppController::_disconnect_primary_hid() {
  std::lock_guard control(_hid_control_lock);
  _combined_hid_worker->clear_endpoint(false);
  close_quietly(_hid_primary_transport.load());
  _hid_primary_transport.reset();
  _hid_primary_device.reset();
  device_manager->transport.reset();
  device_manager->active_device.reset();
  _ambient_link.forget_controller_state();
}

void AppController::_disconnect_secondary_hid() {
  std::lock_guard control(_hid_control_lock);
  _desk_hid_worker->clear_endpoint(false);
  close_quietly(_hid_secondary_transport.load());
  _hid_secondary_transport.reset();
  _hid_secondary_device.reset();
}

Json AppController::get_transport_status() const {
  // Each field is read once, whole; no HID lock, so a status query never waits for a discovery.
  Json status = *_hid_diag.load();
  const bool primary = _hid_primary_transport.load() && _hid_primary_device.load();
  const DevicePtr desk_device = _hid_secondary_device.load();
  const bool secondary = _hid_secondary_transport.load() && desk_device && _is_desk_ambient_hid_device(desk_device);
  // "Connected" only while the devices take frames; "waiting" only while a server is expected
  // back and the output runs (a stopped output waits for nothing).
  const bool openrgb = _openrgb_enabled && openrgb_driven();
  status["hid_connected"] = primary || secondary;
  status["hid_primary_connected"] = primary;
  status["hid_secondary_connected"] = secondary;
  status["openrgb_connected"] = openrgb;
  status["openrgb_waiting"] = _openrgb_enabled && running && !openrgb && openrgb_server_expected();
  return status;
}

bool AppController::_is_ambient_hid_device(const DevicePtr& device) { return is_ambient_hid_device(device); }

bool AppController::_is_desk_ambient_hid_device(const DevicePtr& device) {
  return is_desk_ambient_hid_device(device.get());
}

}  // namespace brilvane
