/*
 * Builds broken controller data and reply hooks that falsify what the test server sends. The two
 * builders return a controller block or a controller whose parts contradict one another; the
 * count, padding and replacing hooks swap the payload through set_payload, and the delaying hook
 * only waits. The hooks act on one packet id, pass other replies unchanged and return Send, so the
 * connection stays open.
 */
#include "support/openrgb_hostile_replies.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>

#include "transport/openrgb_wire.h"

namespace brilvane::testing {
namespace {

// Rewrites a whole reply packet with a new payload under the same header fields.
void set_payload(std::vector<uint8_t>& reply, const SdkPacket& request, std::vector<uint8_t> payload) {
  reply = encode_openrgb_packet(request.device_index, request.packet_id, payload);
}

}  // namespace

std::vector<uint8_t> huge_matrix_controller_block(uint32_t version) {
  auto zone = make_test_zone("Matrix", 1);
  zone.matrix_height = 1;
  zone.matrix_width = 1;
  zone.matrix_map = {0};
  std::vector<uint8_t> block = encode_openrgb_controller(make_test_controller("Keys", 5, {zone}), version);
  // The honest matrix block: size 12, height 1, width 1, one cell.
  const std::vector<uint8_t> honest = {12, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const auto at = std::search(block.begin(), block.end(), honest.begin(), honest.end());
  if (at == block.end()) throw std::logic_error("matrix block not found");
  const std::vector<uint8_t> hostile = {8, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80};  // size 8, 2^31 x 2^31
  // Kept as a number, because erase invalidates iterators from that point on.
  const auto offset = at - block.begin();
  block.erase(at, at + static_cast<std::ptrdiff_t>(honest.size()));
  block.insert(block.begin() + offset, hostile.begin(), hostile.end());
  // The first four bytes hold the block's size; swapping 14 bytes for 10 made it 4 shorter, so the
  // size is written anew to leave the matrix as the one fault.
  OpenRGBWriter size;
  size.u32(static_cast<uint32_t>(block.size()));
  const auto size_bytes = size.take();
  std::copy(size_bytes.begin(), size_bytes.end(), block.begin());
  return block;
}

OpenRGBController overclaiming_controller(size_t zone_count, uint32_t claim, size_t listed) {
  std::vector<OpenRGBZone> zones;
  // Zones start with 0 LEDs so that make_test_controller builds an empty list; with the claim set
  // here already, rebuild_test_leds would create zone_count times claim entries.
  for (size_t i = 0; i < zone_count; ++i) zones.push_back(make_test_zone("Zone " + std::to_string(i), 0, claim));
  OpenRGBController controller = make_test_controller("Overclaimer", 4, std::move(zones));
  for (auto& zone : controller.zones) zone.leds_count = claim;
  controller.leds.resize(listed);
  controller.colors.assign(listed, OpenRGBColor{});
  return controller;
}

OpenRGBSdkServer::ReplyHook answer_controller_count(uint32_t count) {
  return [count](const SdkPacket& request, std::vector<uint8_t>& reply) {
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_COUNT) set_payload(reply, request, encode_openrgb_u32(count));
    return OpenRGBSdkServer::ReplyAction::Send;
  };
}

OpenRGBSdkServer::ReplyHook pad_controller_data(size_t extra_bytes) {
  return [extra_bytes](const SdkPacket& request, std::vector<uint8_t>& reply) {
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_DATA) {
      // Only the payload is kept; set_payload encodes a new header, whose size then covers the
      // padding.
      std::vector<uint8_t> payload(reply.begin() + OPENRGB_HEADER_SIZE, reply.end());
      payload.resize(payload.size() + extra_bytes, 0);
      set_payload(reply, request, std::move(payload));
    }
    return OpenRGBSdkServer::ReplyAction::Send;
  };
}

OpenRGBSdkServer::ReplyHook replace_controller_data(std::vector<uint8_t> block) {
  return [block = std::move(block)](const SdkPacket& request, std::vector<uint8_t>& reply) {
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_DATA) set_payload(reply, request, block);
    return OpenRGBSdkServer::ReplyAction::Send;
  };
}

OpenRGBSdkServer::ReplyHook delay_controller_data(std::chrono::milliseconds delay) {
  return [delay](const SdkPacket& request, std::vector<uint8_t>&) {
    // Sleeps on the connection's own thread with no server lock held, so other connections are
    // still served.
    if (request.packet_id == OPENRGB_REQUEST_CONTROLLER_DATA) std::this_thread::sleep_for(delay);
    return OpenRGBSdkServer::ReplyAction::Send;
  };
}

}  // namespace brilvane::testing
