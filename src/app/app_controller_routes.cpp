// AppController: device inventory and HID routes.
//
// Discovery identifies the first trusted HID controller as the primary route and lists the OpenRGB
// devices; the presence check drops routes whose device has gone, and the refresh of missing routes
// looks for a primary controller again. A second (desk) controller is not routed here.
#include <chrono>

#include "app/app_controller.h"

namespace brilvane {
namespace {

// Accepts null and swallows errors from disconnect, so the callers go on to clear their route
// fields even when the device has already gone.
void close_quietly(const std::shared_ptr<HIDTransport>& transport) {
  if (!transport) return;
  try {
    transport->disconnect();
  } catch (...) {
  }
}

}  // namespace

DeviceList AppController::discover_devices() {
  // The discovery lock is taken before the control lock here and in both route checks below;
  // another order could deadlock. The control lock is taken again by the methods called from here,
  // so it has to be recursive.
  std::lock_guard discovery(_hid_discovery_lock);
  std::lock_guard control(_hid_control_lock);
  _disconnect_routed_transports();
  try {
    _connect_primary_hid();
  } catch (...) {
    // HID enumeration failed: no HID route this time; the OpenRGB devices are still listed.
  }
  // When OpenRGB is off, its list stays empty, because _disconnect_routed_transports has just
  // cleared it.
  if (_openrgb_enabled) {
    DeviceList found;
    for (Device& device : device_manager->openrgb_transport->discover_devices()) {
      found.push_back(std::make_shared<const Device>(std::move(device)));
    }
    _openrgb_devices.store(std::make_shared<const DeviceList>(std::move(found)));
  }
  _refresh_device_inventory();
  return *_devices.load();
}

void AppController::_prune_missing_hid_routes() {
  // Doesn't wait: if another thread holds the discovery lock, the check is skipped this time.
  std::unique_lock discovery(_hid_discovery_lock, std::try_to_lock);
  if (!discovery.owns_lock()) return;
  std::lock_guard control(_hid_control_lock);
  bool dropped = false;
  if (const auto transport = _hid_primary_transport.load(); transport && !transport->is_present()) {
    _disconnect_primary_hid();
    dropped = true;
  }
  if (const auto transport = _hid_secondary_transport.load(); transport && !transport->is_present()) {
    _disconnect_secondary_hid();
    dropped = true;
  }
  // One refresh covers both routes, and nothing is published when no route was dropped.
  if (dropped) _refresh_device_inventory();
}

void AppController::_discover_missing_hid_routes() {
  std::unique_lock discovery(_hid_discovery_lock, std::try_to_lock);
  if (!discovery.owns_lock()) {
    _trace("hid_refresh", {{"changed", "0"}, {"skipped", "discovery_busy"}});
    return;
  }
  std::lock_guard control(_hid_control_lock);
  const double t0 = clock_->now();
  const bool had_primary = _hid_primary_transport.load() != nullptr;
  // An existing primary route counts as connected, so no endpoints are enumerated or identified
  // for it.
  const HidConnectOutcome outcome = had_primary ? HidConnectOutcome::connected : _connect_primary_hid();
  // True only if this call made the route, which is the only case that needs a new inventory.
  const bool changed = !had_primary && outcome == HidConnectOutcome::connected;
  _hid_refresh_backoff_s = 1.0;
  if (changed) _refresh_device_inventory();
  TraceFields fields{{"changed", changed ? "1" : "0"},
                     {"ms", format_fixed((clock_->now() - t0) * 1000.0, 3)},
                     {"primary", _hid_primary_transport.load() ? "1" : "0"},
                     {"secondary", _hid_secondary_transport.load() ? "1" : "0"},
                     {"secondary_expected", _secondary_hid_expected ? "1" : "0"},
                     {"failed", outcome == HidConnectOutcome::failed ? "1" : "0"}};
  // Tells "nothing to try" apart from "failed", where candidates existed but none was identified.
  if (outcome == HidConnectOutcome::no_candidates) fields.emplace_back("skipped", "no_trusted_candidates");
  _trace("hid_refresh", fields);
}

// Tries the candidates in the order the device manager gives and keeps the first one identified.
// It stores the route only; the callers refresh the inventory, which also hands the route to the
// worker.
AppController::HidConnectOutcome AppController::_connect_primary_hid() {
  const std::vector<DiscoveredEndpoint> candidates =
      device_manager->prioritized_identify_candidates(device_manager->discover_hid_endpoints());
  if (candidates.empty()) return HidConnectOutcome::no_candidates;
  for (const DiscoveredEndpoint& endpoint : candidates) {
    if (DevicePtr device = device_manager->identify_device(endpoint)) {
      // After a successful identification, the manager's transport is taken over as the transport
      // of the route.
      _hid_primary_transport.store(device_manager->transport);
      _hid_primary_device.store(std::move(device));
      return HidConnectOutcome::connected;
    }
  }
  return HidConnectOutcome::failed;
}

void AppController::_disconnect_routed_transports() {
  std::lock_guard control(_hid_control_lock);
  _disconnect_primary_hid();
  _disconnect_secondary_hid();
  try {
    device_manager->openrgb_transport->disconnect();
  } catch (...) {
  }
  // An empty list is stored rather than null, because readers dereference the pointer without a
  // check.
  _openrgb_devices.store(std::make_shared<const DeviceList>());
}

// The worker's endpoint is cleared before the transport is closed, and the route fields are reset
// last. The manager's own references are dropped too, so they don't keep the old transport alive.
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

// Rebuilds the published list from the current routes: primary first, then desk, then OpenRGB. It
// must run after route changes, because it also updates the manager and the workers.
void AppController::_refresh_device_inventory() {
  std::lock_guard control(_hid_control_lock);
  DeviceList devices;
  if (DevicePtr primary = _hid_primary_device.load()) devices.push_back(std::move(primary));
  if (DevicePtr desk = _hid_secondary_device.load()) devices.push_back(std::move(desk));
  for (const DevicePtr& device : *_openrgb_devices.load()) devices.push_back(device);
  // The placeholder keeps the list from being empty, which front() below relies on.
  if (devices.empty()) devices.push_back(std::make_shared<const Device>(make_placeholder_device()));
  // Read before the next line moves the list away.
  _active_device.store(devices.front());
  _devices.store(std::make_shared<const DeviceList>(std::move(devices)));
  device_manager->transport = _hid_primary_transport.load();
  device_manager->active_device = _hid_primary_device.load();
  _sync_hid_workers();
}

// A route that is absent reaches its worker as null pointers.
void AppController::_sync_hid_workers() {
  _combined_hid_worker->set_endpoint(_hid_primary_transport.load(), _hid_primary_device.load());
  _desk_hid_worker->set_endpoint(_hid_secondary_transport.load(), _hid_secondary_device.load());
}

DeviceList AppController::_iter_selected_openrgb_devices() const {
  const auto devices = _openrgb_devices.load();
  const auto allowed = _allowed_openrgb_uuids.load();
  // No set means no filter, while an empty set selects no device at all.
  if (!allowed) return *devices;
  DeviceList selected;
  for (const DevicePtr& device : *devices) {
    if (allowed->contains(device->uuid)) selected.push_back(device);
  }
  return selected;
}

void AppController::set_openrgb_allowed_uuids(std::optional<std::set<std::string>> uuids) {
  // nullopt is stored as null and lifts the filter; an empty set is stored as a set and blocks
  // every device.
  _allowed_openrgb_uuids.store(uuids ? std::make_shared<const std::set<std::string>>(std::move(*uuids)) : nullptr);
}

bool AppController::_is_ambient_hid_device(const DevicePtr& device) {
  // A null device gives false, so callers can pass an empty route directly.
  return device && device->protocol == PROTOCOL_AMBIENT_HID_V1;
}

}  // namespace brilvane
