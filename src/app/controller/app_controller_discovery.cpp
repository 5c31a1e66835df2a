// AppController: the full device discovery, the inventory built from the routes and the OpenRGB
// devices, the selected device and the OpenRGB selection.
//
// A discovery starts from no route, identifies the trusted HID controllers in priority order and
// stops at the second success. The first controller becomes the primary route and a second one
// with the desk role the desk route. A desk light that happens to answer first does not take the
// primary route from a main controller identified after it: the two swap, so the monitor strip
// is never left dark while the desk light is lit.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/controller/app_controller.h"

namespace brilvane {
namespace {

// At most this many candidate classifications are kept in the discovery record.
constexpr size_t IDENTIFY_CANDIDATE_ROWS = 8;

}  // namespace

Json AppController::_initial_hid_diag() {
  return Json{{"enumerated", 0},
              {"filtered", 0},
              {"identified", 0},
              {"failed", 0},
              {"identify_candidates", Json::array()},
              {"last_identify_error", ""},
              {"last_identify_path", ""},
              {"last_identify_tx_hex", ""},
              {"last_identify_rx_hex", ""},
              {"last_identify_protocol", ""},
              {"last_mic_status_error", ""},
              {"controller_has_microphone", nullptr}};
}

void AppController::update_hid_diag(const std::function<void(Json&)>& change) { _hid_diag.update(change); }

void AppController::record_hid_scan(const std::vector<DiscoveredEndpoint>& candidates, Json& diag) const {
  const auto info = device_manager->last_hid_scan_info();
  diag["enumerated"] = info ? info->enumerated : 0;
  diag["filtered"] = info ? info->filtered : 0;
  Json rows = Json::array();
  for (size_t i = 0; i < candidates.size() && i < IDENTIFY_CANDIDATE_ROWS; ++i) {
    rows.push_back(DeviceManager::classify_endpoint(candidates[i]).to_json());
  }
  diag["identify_candidates"] = std::move(rows);
}

DeviceList AppController::discover_devices() {
  route_hid_devices();
  return discover_openrgb_devices();
}

DeviceList AppController::discover_hid_devices() {
  route_hid_devices();
  return *_refresh_device_inventory();
}

void AppController::route_hid_devices() {
  {
    std::lock_guard discovery(_hid_discovery_lock);
    std::lock_guard control(_hid_control_lock);
    _disconnect_primary_hid();
    _disconnect_secondary_hid();
    const std::vector<DiscoveredEndpoint> candidates =
        device_manager->prioritized_identify_candidates(device_manager->discover_hid_endpoints());
    update_hid_diag([&](Json& diag) {
      diag = _initial_hid_diag();
      record_hid_scan(candidates, diag);
    });

    // Owners of what was identified: should anything below throw, the transports not yet routed
    // are closed when this list goes (HIDTransport closes on destruction).
    std::vector<IdentifiedEndpoint> found;
    for (const DiscoveredEndpoint& candidate : candidates) {
      IdentifiedEndpoint identified = _identify_hid_endpoint(candidate.path, candidate.vendor_id,
                                                             candidate.product_id, candidate.product_string);
      const bool ok = identified.first && identified.second;
      update_hid_diag([ok](Json& diag) {
        const char* counter = ok ? "identified" : "failed";
        diag[counter] = to_int(diag.value(counter, Json(0))).value_or(0) + 1;
      });
      if (ok) found.push_back(std::move(identified));
      if (found.size() == 2) break;
    }

    if (found.size() == 2 && _is_desk_ambient_hid_device(found[0].first) &&
        !_is_desk_ambient_hid_device(found[1].first)) {
      std::swap(found[0], found[1]);
    }
    if (!found.empty()) {
      _hid_primary_transport.store(found[0].second);
      _hid_primary_device.store(found[0].first);
    }
    if (found.size() == 2) {
      if (_is_desk_ambient_hid_device(found[1].first)) {
        _hid_secondary_transport.store(found[1].second);
        _hid_secondary_device.store(found[1].first);
        _secondary_hid_expected = true;
      } else {
        try {
          found[1].second->disconnect();
        } catch (...) {
          // A controller we do not route is let go whatever its close reports.
        }
        _secondary_hid_expected = false;
      }
    }
    if (found.empty()) _secondary_hid_expected = false;
  }
}

DeviceList AppController::discover_openrgb_devices() {
  // A stop that comes while this waits for the search under way (or for its answers) cuts it short,
  // however late it gets to run.
  const uint64_t began_in = _openrgb_stop_latch.generation();
  std::lock_guard search(_openrgb_discovery_lock);
  if (_openrgb_stop_latch.cuts(began_in)) return *_devices.load();
  if (_openrgb_enabled) {
    OpenRGBTransport& transport = *device_manager->openrgb_transport;
    // A scan prepares every device afresh (direct mode, zone sizes) and may start the server once.
    transport.disconnect();
    transport.set_server_starts_left(1);
  }
  const std::shared_ptr<const DeviceList> published = list_openrgb_devices(began_in, /*store_empty=*/true);
  return published ? *published : *_devices.load();
}

std::shared_ptr<const DeviceList> AppController::list_openrgb_devices(uint64_t began_in, bool store_empty,
                                                                      std::optional<uint64_t> run) {
  DeviceList found;
  if (_openrgb_enabled) {
    OpenRGBTransport& transport = *device_manager->openrgb_transport;
    const OpenRGBWorkScope work = openrgb_output_work(began_in);
    // The search's bound holds for its look at the port too (a host name's lookup included).
    const OpenRGBWaitLimit search_limit = transport.discovery_limit();
    for (Device& device : device_manager->discover_openrgb_devices()) {
      found.push_back(std::make_shared<const Device>(std::move(device)));
    }
    // A search cut short (a power-off, the quit, an interrupt) cannot tell a server without
    // devices from one that had no time to answer.
    if (work.wait_ended()) return nullptr;
    // A port that takes connections is a server seen, even one that does not answer (yet).
    if (std::isinf(_openrgb_server_seen_at_s.load()) &&
        (!found.empty() || transport._connected() || transport._is_port_open(search_limit))) {
      _openrgb_server_seen_at_s = clock_->now();
    }
    // Nor can a look at the port cut short.
    if (work.wait_ended()) return nullptr;
  }
  if ((found.empty() && !store_empty) || (run && !run_current(*run))) return nullptr;
  _openrgb_devices.store(std::make_shared<const DeviceList>(std::move(found)));
  return _refresh_device_inventory();
}

std::shared_ptr<const DeviceList> AppController::_refresh_device_inventory() {
  // The control lock keeps the device manager's mirror of the primary route and the workers'
  // endpoints in step with a teardown running on another thread.
  std::lock_guard control(_hid_control_lock);
  const std::shared_ptr<HIDTransport> primary_transport = _hid_primary_transport.load();
  const DevicePtr primary_device = _hid_primary_device.load();
  const DevicePtr desk_device = _hid_secondary_device.load();

  DeviceList inventory;
  if (primary_device) inventory.push_back(primary_device);
  if (desk_device) inventory.push_back(desk_device);
  const auto openrgb_devices = _openrgb_devices.load();
  inventory.insert(inventory.end(), openrgb_devices->begin(), openrgb_devices->end());

  device_manager->transport = primary_transport;
  device_manager->active_device = primary_device;
  _sync_hid_workers();

  if (inventory.empty()) inventory.push_back(std::make_shared<const Device>(make_placeholder_device()));
  auto published = std::make_shared<const DeviceList>(std::move(inventory));
  _devices.store(published);

  // The selection survives a refresh by uuid, as the very object that was selected.
  const DevicePtr selected = _active_device.load();
  const bool still_listed =
      selected && std::any_of(published->begin(), published->end(),
                              [&](const DevicePtr& device) { return device->uuid == selected->uuid; });
  if (!still_listed) _active_device.store(published->front());
  return published;
}

void AppController::select_device(int index) {
  const auto inventory = _devices.load();
  if (!inventory || inventory->empty()) return;
  const int last = static_cast<int>(inventory->size()) - 1;
  _active_device.store((*inventory)[static_cast<size_t>(std::clamp(index, 0, last))]);
}

void AppController::_sync_hid_workers() {
  // A new endpoint starts without the power-on and set-mode that the loop may already have queued
  // for the route (they were dropped with the old endpoint's work): the controller's state is
  // forgotten so that the next frame queues both again.
  if (_combined_hid_worker->set_endpoint(_hid_primary_transport.load(), _hid_primary_device.load())) {
    _ambient_link.forget_controller_state();
  }
  _desk_hid_worker->set_endpoint(_hid_secondary_transport.load(), _hid_secondary_device.load());
}

void AppController::set_openrgb_allowed_uuids(std::optional<std::set<std::string>> uuids) {
  if (!uuids) {
    _allowed_openrgb_uuids.reset();
    return;
  }
  std::set<std::string> allowed;
  for (const std::string& uuid : *uuids) {
    const std::string_view trimmed = trim(uuid);
    if (!trimmed.empty()) allowed.emplace(trimmed);
  }
  _allowed_openrgb_uuids.store(std::make_shared<const std::set<std::string>>(std::move(allowed)));
}

DeviceList AppController::_iter_selected_openrgb_devices() const {
  const auto devices = _openrgb_devices.load();
  if (!devices || devices->empty()) return {};
  const auto allowed = _allowed_openrgb_uuids.load();
  DeviceList selected;
  for (const DevicePtr& device : *devices) {
    if (device->total_leds() > 0 && (!allowed || allowed->contains(device->uuid))) selected.push_back(device);
  }
  return selected;
}

}  // namespace brilvane
