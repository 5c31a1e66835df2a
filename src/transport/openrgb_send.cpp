// Sending one frame to one OpenRGB device.
#include <limits>

#include "transport/openrgb_device_mapping.h"
#include "transport/openrgb_transport.h"
#include "transport/openrgb_wire.h"
#include "utils/json_convert.h"

namespace brilvane {
namespace {

// Fills `colors` up to `count` with copies of its last entry.
void pad_with_last(std::vector<OpenRGBColor>& colors, size_t count) {
  if (!colors.empty() && colors.size() < count) colors.resize(count, colors.back());
}

}  // namespace

bool OpenRGBTransport::send(std::string_view device_uuid, const LedFrame& frame) {
  std::unique_lock lock(mutex_);
  if (client_ && client_->broken()) _disconnect_locked();  // the server went away since the last request
  if (!client_) {
    // The output never waits for the server: the transport's own thread connects meanwhile.
    const bool due = services_.clock.now() >= next_connect_attempt_ts_;
    lock.unlock();
    if (due) request_connect();
    return false;
  }
  if (!device_uuid.starts_with(OPENRGB_UUID_PREFIX)) return false;
  const std::string uuid(device_uuid);
  try {
    const auto found = _device_position(uuid);
    if (!found) return false;
    const size_t position = *found;
    if (position >= client_->devices().size()) throw std::out_of_range("recorded device position is gone");
    if (_normalize_zone_sizes(position)) {
      try {
        client_->update();
      } catch (...) {
        // The earlier record stays in use.
      }
    }
    if (!_ensure_direct_mode(uuid, position)) {
      if (client_->broken()) _disconnect_locked();
      return false;
    }
    const auto& controller = client_->devices().at(position);
    const size_t count = std::min(frame.size(), controller.leds.size());
    if (count == 0) return false;
    const std::span<const Rgb> rows(frame.data(), count);
    if (controller.zones.size() > 1 && _send_multizone(position, rows)) return true;
    auto colors = openrgb_colors_from_rows(rows, swap_rb_);
    // A frame shorter than the LED list (a zone resized on the server since the list was fitted)
    // is filled with its last colour rather than failing every frame.
    pad_with_last(colors, controller.leds.size());
    client_->update_leds(position, colors);
    return true;
  } catch (...) {
    _disconnect_locked();
    return false;
  }
}

std::optional<size_t> OpenRGBTransport::_device_position(const std::string& device_uuid) {
  if (const auto known = device_index_by_uuid_.find(device_uuid); known != device_index_by_uuid_.end()) {
    return known->second;
  }
  const auto dash = device_uuid.find('-');
  const auto id = to_int(Json(device_uuid.substr(dash + 1)));
  if (!id) throw std::invalid_argument("device uuid carries no number");
  const auto& controllers = client_->devices();
  for (size_t position = 0; position < controllers.size(); ++position) {
    if (static_cast<int64_t>(controllers[position].id) == *id) {
      device_index_by_uuid_[device_uuid] = position;
      return position;
    }
  }
  return std::nullopt;
}

bool OpenRGBTransport::_send_multizone(size_t position, std::span<const Rgb> rows) {
  const auto zones = client_->devices().at(position).zones;
  size_t offset = 0;
  bool sent_any = false;
  for (size_t zone = 0; zone < zones.size(); ++zone) {
    const size_t zone_count = openrgb_zone_led_count(zones[zone]);
    if (zone_count == 0) continue;
    if (zone_count > std::numeric_limits<uint16_t>::max()) {
      throw OpenRGBProtocolError("zone larger than one colour update can carry");
    }
    if (offset >= rows.size()) break;  // this zone and the ones after it keep their colours
    const auto slice = rows.subspan(offset, std::min(zone_count, rows.size() - offset));
    auto colors = openrgb_colors_from_rows(slice, swap_rb_);
    pad_with_last(colors, zone_count);
    client_->update_zone_leds(position, zone, colors);
    sent_any = true;
    offset += zone_count;
  }
  return sent_any;
}

}  // namespace brilvane
