/*
 * Builds a Device from a parsed identify reply, using defaults for absent keys. A container of the
 * wrong shape throws, whereas an unusable LED count only falls back to 0. The Device stays local
 * until it is returned, so a throw leaves the caller without a half-filled one.
 */
#include "transport/device_from_identify.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "utils/json_convert.h"

namespace brilvane {
namespace {

int led_count_of(const Json& row) {
  const auto it = row.find("led_count");
  if (it == row.end()) return 0;
  const std::optional<int64_t> count = to_int(*it);
  if (!count || *count < 0) return 0;
  // The limit is applied in 64 bits before the cast; narrowing first would turn 4294967297 into 1.
  return static_cast<int>(std::min<int64_t>(*count, INT_MAX));
}

std::vector<Zone> zones_of(const Json& reply) {
  std::vector<Zone> zones;
  const auto it = reply.find("zones");
  if (it == reply.end()) return zones;
  // A null under this key is not a list either and throws; only a missing key means no zones.
  if (!it->is_array()) throw std::invalid_argument("identify reply zones is not a list");
  for (const Json& row : *it) {
    if (!row.is_object()) throw std::invalid_argument("identify reply zone is not an object");
    zones.push_back(Zone{text_or(row, "name", "zone"), led_count_of(row), text_or(row, "layout_type", "linear")});
  }
  return zones;
}

}  // namespace

Device device_from_identify_reply(const Json& reply, std::string_view product_string, int vendor_id,
                                  int product_id) {
  if (!reply.is_object()) throw std::invalid_argument("identify reply is not an object");
  // The width in %04x is a minimum: a negative id prints as eight digits, and two of those with
  // dash and terminator take 18 bytes, which still fit.
  char id_pair[32];
  std::snprintf(id_pair, sizeof id_pair, "%04x-%04x", static_cast<unsigned>(vendor_id),
                static_cast<unsigned>(product_id));

  Device device{text_or(reply, "device_name", product_string), text_or(reply, "uuid", id_pair)};
  device.zones = zones_of(reply);
  device.firmware_version = text_or(reply, "firmware_version", "unknown");
  device.protocol = text_or(reply, "protocol", PROTOCOL_LEGACY);
  if (const auto it = reply.find("metadata"); it != reply.end()) {
    if (!it->is_object()) throw std::invalid_argument("identify reply metadata is not an object");
    device.metadata = *it;
  }
  return device;
}

}  // namespace brilvane
