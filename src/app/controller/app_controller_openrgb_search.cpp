// AppController: the search for an awaited OpenRGB server. A server that restarts, or starts
// after this program (as at login), is picked up again without a scan: nothing else would ask,
// since the transport reconnects only for devices it already lists. A server whose devices take
// no frame (listed anew under other numbers, say) is listed again the same way.
#include <algorithm>

#include "app/controller/app_controller.h"

namespace brilvane {

void AppController::_look_for_openrgb_server() {
  if (!_openrgb_enabled || !running) return;
  OpenRGBTransport& transport = *device_manager->openrgb_transport;
  if (!_openrgb_devices.load()->empty() && transport._connected() && _openrgb_sender->delivering()) {
    _openrgb_server_awaited = false;
    _next_openrgb_search_ts = 0.0;
    _openrgb_search_pause_s = REDISCOVER_PAUSE_FIRST_S;
    return;
  }
  _openrgb_server_awaited = true;
  const double now = clock_->now();
  if (now < _next_openrgb_search_ts) return;
  const double pause = _openrgb_search_pause_s;
  _next_openrgb_search_ts = now + pause;
  _openrgb_search_pause_s = std::min(REDISCOVER_PAUSE_MAX_S, pause * 2.0);

  const uint64_t generation = _run_generation.load();
  DeviceList found;
  for (Device& device : device_manager->discover_openrgb_devices()) {
    found.push_back(std::make_shared<const Device>(std::move(device)));
  }
  // The devices already listed stay while the server is away: the user's selection keeps them,
  // and they are driven again as soon as it answers.
  if (found.empty() || !run_current(generation)) return;
  _openrgb_devices.store(std::make_shared<const DeviceList>(std::move(found)));
  const std::shared_ptr<const DeviceList> inventory = _refresh_device_inventory();
  // The back-off is reset only once a frame really reaches a device (above): devices that are
  // found but take no frame must not be searched for again at every upkeep.
  _openrgb_server_awaited = false;
  if (auto found_hook = on_openrgb_devices_found.get()) (*found_hook)(*inventory);
}

}  // namespace brilvane
