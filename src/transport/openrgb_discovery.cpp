// Device discovery, zone sizing and direct mode of the OpenRGB transport.
#include <exception>

#include "transport/openrgb_device_mapping.h"
#include "transport/openrgb_transport.h"

namespace brilvane {
namespace {

constexpr int DISCOVERY_ATTEMPTS = 3;
constexpr double DISCOVERY_RETRY_PAUSE_S = 0.3;

}  // namespace

std::vector<Device> OpenRGBTransport::discover_devices() {
  // The whole discovery, a server start included, stays within one budget and ends on an interrupt.
  const WaitBudget budget = discovery_budget();
  if (!connect_within(/*allow_auto_start=*/true, /*force=*/true, budget)) return {};
  std::vector<Device> result;
  std::vector<std::string> notes;
  std::string failure;
  {
    std::unique_lock lock(mutex_);
    if (!client_) return {};
    device_index_by_uuid_.clear();
    try {
      for (int attempt = 0; attempt < DISCOVERY_ATTEMPTS; ++attempt) {
        try {
          client_->update(budget.client_limit());
        } catch (const std::exception& error) {
          // A failed refresh leaves the list the client already holds.
          failure = error.what();
        }
        try {
          bool resized = false;
          for (size_t position = 0; position < client_->devices().size(); ++position) {
            if (_normalize_zone_sizes(position)) resized = true;
          }
          if (resized) client_->update(budget.client_limit());
        } catch (...) {
          // Ends this attempt's sizing; the rest waits for the next discovery.
        }
        if (!client_->devices().empty() || client_->broken()) break;
        lock.unlock();
        const bool go_on = budget.pause(DISCOVERY_RETRY_PAUSE_S);
        lock.lock();
        if (!client_) return {};  // disconnected meanwhile
        if (!go_on) break;
      }
      result = map_devices_locked(notes);
      // A stream lost during the refresh: list what was known, and connect afresh next time.
      if (client_->broken()) {
        _drop_client_locked();
      } else {
        failure.clear();
      }
    } catch (...) {
      result.clear();
    }
    // The settings named another server meanwhile: this one's devices are not wanted.
    if (_take_asked_address_locked()) return {};
  }
  for (const std::string& note : notes) services_.log(note);
  if (!failure.empty() && !budget.cancelled()) {
    report_once(last_problem_, "[openrgb] the OpenRGB server at " + address() +
                                   " failed while listing its devices: " + failure);
  }
  return result;
}

std::vector<Device> OpenRGBTransport::map_devices_locked(std::vector<std::string>& notes) {
  std::vector<Device> result;
  const auto& controllers = client_->devices();
  for (size_t position = 0; position < controllers.size(); ++position) {
    Device device = openrgb_device_record(controllers[position]);
    if (auto note = openrgb_led_count_note(controllers[position])) notes.push_back(std::move(*note));
    device_index_by_uuid_[device.uuid] = position;
    result.push_back(std::move(device));
  }
  return result;
}

bool OpenRGBTransport::_normalize_zone_sizes(size_t position) {
  const auto& controller = client_->devices().at(position);
  const uint32_t id = controller.id;
  if (normalized_zone_devices_.contains(id)) return false;
  bool changed = false;
  // Indexed access: each resize re-reads the controller record in place.
  for (size_t zone = 0; zone < client_->devices().at(position).zones.size(); ++zone) {
    const auto& current = client_->devices().at(position);
    if (openrgb_zone_led_count(current.zones[zone]) > 0) continue;
    const int64_t size = openrgb_default_addressable_zone_size(current.type, current.zones[zone].name);
    if (size <= 0) continue;
    try {
      client_->resize_zone(position, zone, size);
      changed = true;
    } catch (...) {
      // A refused size is not asked again before the next connection.
    }
  }
  normalized_zone_devices_.insert(id);
  return changed;
}

bool OpenRGBTransport::_ensure_direct_mode(const std::string& device_uuid, size_t position) {
  if (prepared_direct_mode_uuids_.contains(device_uuid)) return true;
  try {
    client_->set_custom_mode(position);
  } catch (...) {
    try {
      client_->set_mode(position, "Direct");
    } catch (...) {
      return false;
    }
  }
  prepared_direct_mode_uuids_.insert(device_uuid);
  return true;
}

}  // namespace brilvane
