// AppController: keeping the HID routes in step with what is plugged in while the output runs —
// dropping a route whose controller has gone (prune) and filling a missing one by identifying only
// the trusted endpoints that are not routed yet (refresh). A working route is never reopened.
//
// Both run on the output loop thread and only try the discovery lock, so a full discovery on
// another thread never holds up the output: they give up and are tried again a second later.
#include <algorithm>
#include <mutex>
#include <vector>

#include "app/controller/app_controller.h"

namespace brilvane {
namespace {

const char* flag(bool value) { return value ? "1" : "0"; }

}  // namespace

bool AppController::_prune_missing_hid_routes() {
  std::unique_lock discovery(_hid_discovery_lock, std::try_to_lock);
  if (!discovery.owns_lock()) return false;
  std::lock_guard control(_hid_control_lock);
  bool changed = false;
  if (const auto transport = _hid_primary_transport.load(); transport && !transport->is_present()) {
    _disconnect_primary_hid();
    changed = true;
  }
  if (const auto transport = _hid_secondary_transport.load(); transport && !transport->is_present()) {
    // _secondary_hid_expected stays: the refresh goes on looking for the desk light.
    _disconnect_secondary_hid();
    changed = true;
  }
  if (changed) _refresh_device_inventory();
  return changed;
}

bool AppController::_discover_missing_hid_routes() {
  std::unique_lock discovery(_hid_discovery_lock, std::try_to_lock);
  if (!discovery.owns_lock()) {
    _trace("hid_refresh", {{"changed", "0"}, {"skipped", "discovery_busy"}});
    return false;
  }
  std::lock_guard control(_hid_control_lock);
  return _discover_missing_hid_routes_locked();
}

bool AppController::_discover_missing_hid_routes_locked() {
  const double started = clock_->now();
  const auto route_count = [this] {
    return (_hid_primary_transport.load() ? 1 : 0) + (_hid_secondary_transport.load() ? 1 : 0);
  };
  if (route_count() == 2) return false;

  const std::vector<DiscoveredEndpoint> candidates =
      device_manager->prioritized_identify_candidates(device_manager->discover_hid_endpoints());
  update_hid_diag([&](Json& diag) { record_hid_scan(candidates, diag); });
  const auto trace_fields = [&](bool changed, int failed) {
    return TraceFields{{"changed", flag(changed)},
                       {"ms", format_fixed((clock_->now() - started) * 1000.0, 3)},
                       {"primary", flag(_hid_primary_transport.load() != nullptr)},
                       {"secondary", flag(_hid_secondary_transport.load() != nullptr)},
                       {"secondary_expected", flag(_secondary_hid_expected)},
                       {"failed", std::to_string(failed)}};
  };

  if (candidates.empty()) {
    const int routes = route_count();
    update_hid_diag([routes](Json& diag) {
      diag["failed"] = 0;
      diag["identified"] = routes;
    });
    TraceFields fields = trace_fields(false, 0);
    fields.emplace_back("skipped", "no_trusted_candidates");
    _trace("hid_refresh", fields);
    _hid_refresh_backoff_s = 1.0;
    return false;
  }

  // The paths of the routes and of the endpoints identified in this pass: a handful at most.
  std::vector<std::vector<uint8_t>> routed_paths;
  for (const auto& transport : {_hid_primary_transport.load(), _hid_secondary_transport.load()}) {
    if (transport) routed_paths.push_back(transport->device_path());
  }
  bool found = false;
  bool primary_routed_here = false;
  int failed = 0;
  for (const DiscoveredEndpoint& candidate : candidates) {
    if (route_count() == 2) break;
    if (std::ranges::find(routed_paths, candidate.path) != routed_paths.end()) continue;
    auto [device, transport] =
        _identify_hid_endpoint(candidate.path, candidate.vendor_id, candidate.product_id, candidate.product_string);
    if (!device || !transport) {
      ++failed;
      continue;
    }
    routed_paths.push_back(candidate.path);
    if (!_hid_primary_transport.load()) {
      _hid_primary_transport.store(std::move(transport));
      _hid_primary_device.store(std::move(device));
      primary_routed_here = true;
    } else if (_is_desk_ambient_hid_device(device)) {
      _hid_secondary_transport.store(std::move(transport));
      _hid_secondary_device.store(std::move(device));
      _secondary_hid_expected = true;
    } else if (primary_routed_here && _is_desk_ambient_hid_device(_hid_primary_device.load())) {
      // A desk light identified first in this same pass steps over to the desk route rather than
      // keep the main controller off the primary one. Neither route has carried output yet.
      _hid_secondary_transport.store(_hid_primary_transport.load());
      _hid_secondary_device.store(_hid_primary_device.load());
      _hid_primary_transport.store(std::move(transport));
      _hid_primary_device.store(std::move(device));
      _secondary_hid_expected = true;
    } else {
      try {
        transport->disconnect();
      } catch (...) {
        // A controller that fits no missing route is let go whatever its close reports.
      }
      continue;  // neither found nor failed
    }
    found = true;
  }

  const int routes = route_count();
  update_hid_diag([&](Json& diag) {
    diag["failed"] = failed;
    diag["identified"] = routes;
  });
  _hid_refresh_backoff_s = 1.0;
  _trace("hid_refresh", trace_fields(found, failed));
  if (found) _refresh_device_inventory();
  return found;
}

}  // namespace brilvane
