// AppController: the search for an awaited OpenRGB server and what the OpenRGB state is told as.
// A server that restarts is picked up again without a scan: nothing else would ask, since the
// transport reconnects only for devices it already lists. A server whose devices take no frame
// (listed anew under other numbers, say) is listed again the same way. Where no server was ever
// seen there is nothing to wait for, but looking costs a refused connection: it is looked for
// every few seconds, and so is a server that has just come up and may still be detecting its
// devices. A server that has listed no devices for longer is looked for rarely.
#include <algorithm>
#include <limits>

#include "app/controller/app_controller.h"

namespace brilvane {
bool AppController::openrgb_server_expected() const {
  return !_openrgb_devices.load()->empty() || device_manager->openrgb_transport->awaiting_started_server();
}

bool AppController::openrgb_driven() const {
  const OpenRGBTransport& transport = *device_manager->openrgb_transport;
  // The silence before the link: a link that drops takes its flag down before its silence.
  const bool silent = transport.silent_for_s() >= OPENRGB_STALLED_S;
  if (_openrgb_devices.load()->empty() || !transport._connected()) return false;
  return _openrgb_sender->undelivered_for_s() < OPENRGB_STALLED_S && !silent;
}

void AppController::_look_for_openrgb_server() {
  if (!_openrgb_enabled || !running) return;
  // The settings name another server: it is looked for at once, and as often as one never seen.
  if (_openrgb_address_changed.exchange(false)) {
    _openrgb_server_seen_at_s = std::numeric_limits<double>::infinity();
    _openrgb_search_pause_s = REDISCOVER_PAUSE_FIRST_S;
    _next_openrgb_search_ts = 0.0;
  }
  const uint64_t began_in = _openrgb_stop_latch.generation();
  const OpenRGBWorkScope work = openrgb_output_work(began_in);
  device_manager->openrgb_transport->check_responsive();
  const std::optional<bool> reached = _openrgb_sender->last_round_reached();
  if (openrgb_driven() && reached.value_or(true)) {
    // Only a frame that really reached a device resets the back-off, not the first moments of a
    // run before any frame went out.
    if (reached.value_or(false)) {
      _next_openrgb_search_ts = 0.0;
      _openrgb_search_pause_s = REDISCOVER_PAUSE_FIRST_S;
    }
    return;
  }
  const double now = clock_->now();
  if (now < _next_openrgb_search_ts) return;
  // A scan lists the devices just now; its list is the newer one.
  std::unique_lock search(_openrgb_discovery_lock, std::try_to_lock);
  if (!search.owns_lock()) return;
  const bool expected = openrgb_server_expected();
  if (expected) {
    const double pause = _openrgb_search_pause_s;
    _next_openrgb_search_ts = now + pause;
    _openrgb_search_pause_s = std::min(REDISCOVER_PAUSE_MAX_S, pause * 2.0);
  } else {
    _next_openrgb_search_ts = now + REDISCOVER_PAUSE_MAX_S;
  }
  // The devices already listed stay while the server is away: the user's selection keeps them,
  // and they are driven again as soon as it answers. The back-off is reset only once a frame
  // really reaches a device (above): devices that are found but take no frame must not be
  // searched for again at every upkeep.
  const std::shared_ptr<const DeviceList> inventory =
      list_openrgb_devices(began_in, /*store_empty=*/false, _run_generation.load());
  // Where nothing ever took a connection, a look costs a refused one: a server that starts later
  // (as at log-in) is found within seconds, also while it is still detecting its devices. One seen
  // longer without devices keeps the slow step. (Never seen: the time since is -infinity.)
  const double seen_for_s = clock_->now() - _openrgb_server_seen_at_s.load();
  if (!expected && seen_for_s < NEW_SERVER_DETECTION_S) {
    _next_openrgb_search_ts = clock_->now() + NEW_SERVER_SEARCH_PAUSE_S;
  }
  if (!inventory) return;
  // Handed on under the lock: the list of a scan that follows is handed on after this one.
  if (auto found_hook = on_openrgb_devices_found.get()) (*found_hook)(*inventory);
}

OpenRGBWorkScope AppController::openrgb_output_work(uint64_t began_in) {
  return OpenRGBWorkScope([this, began_in] { return _openrgb_stop_latch.cuts(began_in); });
}

bool AppController::_openrgb_work_cut_short() const {
  if (const OpenRGBWorkScope* work = OpenRGBWorkScope::current()) return work->cut_short();
  return _openrgb_stop_latch.cutting();
}

}  // namespace brilvane
