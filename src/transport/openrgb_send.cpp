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
  _take_asked_address_locked();
  if (client_ && client_->broken()) _drop_client_locked();  // the server went away since the last request
  if (!client_) {
    // The output never waits for the server: the transport's own thread connects meanwhile.
    const bool due = services_.clock.now() >= next_connect_attempt_ts_;
    lock.unlock();
    if (due) request_connect();
    return false;
  }
  if (!device_uuid.starts_with(OPENRGB_UUID_PREFIX)) return false;
  try {
    return send_locked(std::string(device_uuid), frame);
  } catch (...) {
    _drop_client_locked();
    return false;
  }
}

bool OpenRGBTransport::queue_frame(std::string_view device_uuid, const LedFrame& frame) {
  std::lock_guard lock(mutex_);
  if (client_ && client_->broken()) _drop_client_locked();
  if (!device_uuid.starts_with(OPENRGB_UUID_PREFIX)) return false;
  const std::string uuid(device_uuid);
  try {
    if (client_) return send_locked(uuid, frame);
    // Only colour updates, which wait for no answer, and only to a device that takes them there.
    if (!parked_client_ || !parked_client_->writable() || !parked_prepared_uuids_.contains(uuid)) return false;
    const auto position = _device_position(*parked_client_, uuid);
    return position && write_frame(*parked_client_, *position, frame);
  } catch (...) {
    if (client_) _drop_client_locked();
    return false;
  }
}

bool OpenRGBTransport::send_locked(const std::string& device_uuid, const LedFrame& frame) {
  const auto found = _device_position(*client_, device_uuid);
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
  if (!_ensure_direct_mode(device_uuid, position)) {
    if (client_->broken()) _drop_client_locked();
    return false;
  }
  return write_frame(*client_, position, frame);
}

bool OpenRGBTransport::write_frame(OpenRGBClient& client, size_t position, const LedFrame& frame) {
  const auto& controller = client.devices().at(position);
  const size_t count = std::min(frame.size(), controller.leds.size());
  if (count == 0) return false;
  const std::span<const Rgb> rows(frame.data(), count);
  if (controller.zones.size() > 1 && _send_multizone(client, position, rows)) return true;
  auto colors = openrgb_colors_from_rows(rows, swap_rb_);
  // A frame shorter than the LED list (a zone resized on the server since the list was fitted)
  // is filled with its last colour rather than failing every frame.
  pad_with_last(colors, controller.leds.size());
  client.update_leds(position, colors);
  return true;
}

std::optional<size_t> OpenRGBTransport::_device_position(const OpenRGBClient& client, const std::string& device_uuid) {
  if (const auto known = device_index_by_uuid_.find(device_uuid); known != device_index_by_uuid_.end()) {
    return known->second;
  }
  const auto dash = device_uuid.find('-');
  const auto id = to_int(Json(device_uuid.substr(dash + 1)));
  if (!id) throw std::invalid_argument("device uuid carries no number");
  const auto& controllers = client.devices();
  for (size_t position = 0; position < controllers.size(); ++position) {
    if (static_cast<int64_t>(controllers[position].id) == *id) {
      device_index_by_uuid_[device_uuid] = position;
      return position;
    }
  }
  return std::nullopt;
}

bool OpenRGBTransport::_send_multizone(OpenRGBClient& client, size_t position, std::span<const Rgb> rows) {
  const auto zones = client.devices().at(position).zones;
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
    client.update_zone_leds(position, zone, colors);
    sent_any = true;
    offset += zone_count;
  }
  return sent_any;
}

}  // namespace brilvane
