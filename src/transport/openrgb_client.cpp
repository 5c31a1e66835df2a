#include "transport/openrgb_client.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "transport/openrgb_wire.h"

namespace brilvane {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

template <typename Operation>
auto OpenRGBClient::guarded(Operation&& operation) -> decltype(operation()) {
  if (broken_) throw ConnectionError("OpenRGB connection lost");
  try {
    return operation();
  } catch (const ConnectionError&) {
    broken_ = true;
    throw;
  } catch (const OpenRGBProtocolError&) {
    broken_ = true;
    throw;
  }
}

OpenRGBClient::OpenRGBClient(const std::string& client_name, const std::string& host, int port,
                             OpenRGBClientTimeouts timeouts)
    : timeouts_(timeouts),
      connection_(std::make_unique<TcpConnection>(host, port, timeouts.connect_s)) {
  guarded([&] {
    send_packet(0, OPENRGB_REQUEST_PROTOCOL_VERSION, encode_openrgb_u32(OPENRGB_CLIENT_PROTOCOL_VERSION));
    const auto answer = await_reply(OPENRGB_REQUEST_PROTOCOL_VERSION, std::nullopt, timeouts_.version_reply_s);
    version_ = answer ? std::min(decode_openrgb_u32(answer->payload), OPENRGB_CLIENT_PROTOCOL_VERSION) : 0;
    send_packet(0, OPENRGB_SET_CLIENT_NAME, encode_openrgb_client_name(client_name));
  });
  update();
}

void OpenRGBClient::send_packet(uint32_t device_index, uint32_t packet_id, std::span<const uint8_t> payload) {
  connection_->send_all(encode_openrgb_packet(device_index, packet_id, payload), timeouts_.request_s);
}

std::optional<OpenRGBClient::Reply> OpenRGBClient::await_reply(uint32_t packet_id,
                                                               std::optional<uint32_t> device_index,
                                                               double timeout_s) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const double left = timeout_s - seconds_since(start);
    if (left <= 0.0 || !connection_->wait_readable(left)) return std::nullopt;
    const auto header = decode_openrgb_header(connection_->receive_exact(OPENRGB_HEADER_SIZE, timeouts_.request_s));
    auto payload = connection_->receive_exact(header.payload_size, timeouts_.request_s);
    if (header.packet_id == packet_id && (!device_index || header.device_index == *device_index)) {
      return Reply{header.device_index, std::move(payload)};
    }
  }
}

OpenRGBClient::Reply OpenRGBClient::require_reply(uint32_t packet_id, std::optional<uint32_t> device_index) {
  auto reply = await_reply(packet_id, device_index, timeouts_.request_s);
  if (!reply) throw ConnectionError("OpenRGB server did not answer request " + std::to_string(packet_id));
  return std::move(*reply);
}

OpenRGBController OpenRGBClient::read_controller(uint32_t index) {
  send_packet(index, OPENRGB_REQUEST_CONTROLLER_DATA, encode_openrgb_u32(version_));
  const auto reply = require_reply(OPENRGB_REQUEST_CONTROLLER_DATA, index);
  return decode_openrgb_controller(reply.payload, version_, index);
}

void OpenRGBClient::update() {
  guarded([&] {
    send_packet(0, OPENRGB_REQUEST_CONTROLLER_COUNT, {});
    const uint32_t count = decode_openrgb_u32(require_reply(OPENRGB_REQUEST_CONTROLLER_COUNT, std::nullopt).payload);
    if (count > OPENRGB_MAX_CONTROLLERS) throw OpenRGBProtocolError("absurd controller count");
    std::vector<OpenRGBController> fresh;
    for (uint32_t index = 0; index < count; ++index) fresh.push_back(read_controller(index));
    if (version_ >= 2) {
      // Read so the stream stays in step; the profiles themselves are not used.
      send_packet(0, OPENRGB_REQUEST_PROFILE_LIST, {});
      require_reply(OPENRGB_REQUEST_PROFILE_LIST, std::nullopt);
    }
    devices_ = std::move(fresh);
  });
}

const OpenRGBController& OpenRGBClient::device_at(size_t device) const {
  if (device >= devices_.size()) throw std::out_of_range("no OpenRGB controller at that position");
  return devices_[device];
}

void OpenRGBClient::reread(size_t device) {
  devices_[device] = read_controller(devices_[device].id);
}

void OpenRGBClient::set_custom_mode(size_t device) {
  const uint32_t id = device_at(device).id;
  guarded([&] {
    send_packet(id, OPENRGB_SETCUSTOMMODE, {});
    reread(device);
    const auto& controller = devices_[device];
    if (const OpenRGBMode* active = controller.current_mode()) {
      send_packet(id, OPENRGB_UPDATEMODE, encode_openrgb_update_mode(controller.active_mode, *active, version_));
      reread(device);
    }
  });
}

void OpenRGBClient::set_mode(size_t device, std::string_view mode_name) {
  const auto& controller = device_at(device);
  const auto index = controller.find_mode(mode_name);
  if (!index) throw std::runtime_error("OpenRGB controller has no mode named " + std::string(mode_name));
  const auto payload = encode_openrgb_update_mode(static_cast<int32_t>(*index), controller.modes[*index], version_);
  guarded([&] {
    send_packet(controller.id, OPENRGB_UPDATEMODE, payload);
    reread(device);
  });
}

void OpenRGBClient::resize_zone(size_t device, size_t zone, int64_t new_size) {
  const auto& controller = device_at(device);
  if (zone >= controller.zones.size()) throw std::out_of_range("no such OpenRGB zone");
  if (new_size < std::numeric_limits<int32_t>::min() || new_size > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument("zone size does not fit the request");
  }
  const auto payload = encode_openrgb_resize_zone(static_cast<int32_t>(zone), static_cast<int32_t>(new_size));
  guarded([&] {
    send_packet(controller.id, OPENRGB_RESIZEZONE, payload);
    reread(device);
  });
}

void OpenRGBClient::update_leds(size_t device, std::span<const OpenRGBColor> colors) {
  const auto& controller = device_at(device);
  if (colors.size() != controller.leds.size()) throw std::invalid_argument("colour count differs from the LED count");
  const OpenRGBMode* active = controller.current_mode();
  if (active == nullptr || active->color_mode != OPENRGB_MODE_COLORS_PER_LED) return;
  const auto payload = encode_openrgb_update_leds(colors);
  guarded([&] { send_packet(controller.id, OPENRGB_UPDATELEDS, payload); });
}

void OpenRGBClient::update_zone_leds(size_t device, size_t zone, std::span<const OpenRGBColor> colors) {
  const auto& controller = device_at(device);
  if (zone >= controller.zones.size()) throw std::out_of_range("no such OpenRGB zone");
  if (colors.size() != openrgb_zone_led_count(controller.zones[zone])) {
    throw std::invalid_argument("colour count differs from the zone's LED count");
  }
  const auto payload = encode_openrgb_update_zone_leds(static_cast<uint32_t>(zone), colors);
  guarded([&] { send_packet(controller.id, OPENRGB_UPDATEZONELEDS, payload); });
}

}  // namespace brilvane
