#pragma once
// What the devices of a loopback OpenRGB SDK server showed: each colour update it received played
// back onto the device's LEDs.
#include <algorithm>
#include <vector>

#include "support/openrgb_sdk_server.h"
#include "transport/openrgb_records.h"
#include "transport/openrgb_wire.h"

namespace brilvane {

// The colours each server device showed after every colour update it received, in order. A zone
// update changes only its zone, so a picture can mix two frames of a multi-zone device; the
// checks below hold for either frame.
using DevicePictures = std::vector<std::vector<std::vector<OpenRGBColor>>>;

inline DevicePictures pictures_seen(const testing::OpenRGBSdkServer& server) {
  const std::vector<OpenRGBController> controllers = server.controllers();
  DevicePictures pictures(controllers.size());
  std::vector<std::vector<OpenRGBColor>> shown(controllers.size());
  for (size_t i = 0; i < controllers.size(); ++i) shown[i].assign(controllers[i].leds.size(), OpenRGBColor{});
  for (const auto& packet : server.received()) {
    if (packet.device_index >= controllers.size()) continue;
    auto& picture = shown[packet.device_index];
    OpenRGBReader in(packet.payload);
    if (packet.packet_id == OPENRGB_UPDATELEDS) {
      in.u32();
      const auto colors = in.colors();
      if (colors.size() != picture.size()) continue;
      picture = colors;
    } else if (packet.packet_id == OPENRGB_UPDATEZONELEDS) {
      in.u32();
      const uint32_t zone = in.u32();
      const auto colors = in.colors();
      const auto& zones = controllers[packet.device_index].zones;
      if (zone >= zones.size() || colors.size() != zones[zone].leds_count) continue;
      size_t start = 0;
      for (uint32_t z = 0; z < zone; ++z) start += zones[z].leds_count;
      std::copy(colors.begin(), colors.end(), picture.begin() + static_cast<std::ptrdiff_t>(start));
    } else {
      continue;
    }
    pictures[packet.device_index].push_back(picture);
  }
  return pictures;
}

inline bool all_black(const std::vector<OpenRGBColor>& picture) {
  for (const auto& color : picture)
    if (color != OpenRGBColor{}) return false;
  return !picture.empty();
}

}  // namespace brilvane
