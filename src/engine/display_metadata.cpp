/*
 * Gathers what the device source knows of each monitor and fills the gaps with substitutes, so
 * that one failing query costs as little as possible. A failed enumeration gives an empty map, a
 * failed device query leaves that monitor with substitute texts, and a failed EDID read gives only
 * zero sizes. The device key found on the way is normalised before it is used to read the EDID.
 */
#include "engine/display_metadata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "utils/json_convert.h"

namespace brilvane {

namespace {

// Must stay lower-case, because it is compared with lower-cased text.
constexpr std::string_view kMachinePrefix = "\\registry\\machine\\";

// Drops the sign and the higher digits: -1920 gives "920" and 80 gives "080".
std::string digits3(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", std::abs(value) % 1000);
  return text;
}

std::string rect_text(const MonitorRect& rect) {
  return std::to_string(rect.left) + "_" + std::to_string(rect.top) + "_" + std::to_string(rect.width) + "_" +
         std::to_string(rect.height);
}

std::string first_non_empty(std::initializer_list<const std::string*> texts, std::string fallback) {
  for (const std::string* text : texts)
    if (!text->empty()) return *text;
  return fallback;
}

}  // namespace

std::string normalise_device_key(std::string_view device_key) {
  std::string key(trim(device_key));
  // substr stops at the end of a shorter key, so the comparison then simply fails.
  if (lower(key.substr(0, kMachinePrefix.size())) == kMachinePrefix) key.erase(0, kMachinePrefix.size());
  std::replace(key.begin(), key.end(), '/', '\\');
  const size_t first = key.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  const size_t last = key.find_last_not_of('\\');
  return key.substr(first, last - first + 1);
}

std::string display_code(std::string_view raw, const MonitorRect& rect) {
  std::string kept;
  for (const char c : raw) {
    const char u = ascii_upper(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z')) kept += u;
  }
  // A rectangle at -1920,0 of 1920x1080 gives "920000920080".
  if (kept.empty()) return digits3(rect.left) + digits3(rect.top) + digits3(rect.width) + digits3(rect.height);
  // The end is kept, not the start: "MONITOR\ABC1234" becomes "TORABC1234".
  return kept.size() > 10 ? kept.substr(kept.size() - 10) : kept;
}

EdidSize edid_size_for_device_key(DisplayDeviceSource* devices, const std::string& device_key) {
  if (!devices || device_key.empty()) return {};
  try {
    const std::string key = normalise_device_key(device_key);
    if (key.empty()) return {};
    return edid_size(devices->read_edid(key));
  } catch (...) {
    return {};
  }
}

DisplayMetaMap collect_display_meta(DisplayDeviceSource* devices) {
  DisplayMetaMap map;
  if (!devices) return map;
  std::vector<DisplayMonitor> monitors;
  try {
    monitors = devices->monitors();
  } catch (...) {
    return map;
  }
  for (const DisplayMonitor& monitor : monitors) {
    const std::string device(trim(monitor.device));
    std::string d0, d1, i1, k1;
    // The try block covers one monitor, so a failure here does not stop the others from being
    // described.
    try {
      const std::vector<DisplayDevice> attached = devices->display_devices(device);
      if (!attached.empty()) d0 = trim(attached[0].description);
      // The second entry gives the preferred name and is the sole source of the id and key;
      // without it the EDID size stays zero.
      if (attached.size() > 1) {
        d1 = trim(attached[1].description);
        i1 = trim(attached[1].id);
        k1 = trim(attached[1].key);
      }
    } catch (...) {
      // Missing device texts fall back below.
    }
    DisplayMeta meta;
    meta.name = first_non_empty({&d1, &d0, &device}, "Unknown");
    meta.device = device;
    meta.primary = monitor.primary;
    // With neither id nor device name, the code is cut from the rectangle's text, so it holds at
    // most ten digits rather than display_code's own twelve.
    meta.code = display_code(first_non_empty({&i1, &device}, rect_text(monitor.rect)), monitor.rect);
    const EdidSize size = edid_size_for_device_key(devices, k1);
    meta.size_mm_w = size.size_mm_w;
    meta.size_mm_h = size.size_mm_h;
    meta.diag_inch = size.diag_inch;

    // Monitors showing the same rectangle share one entry: the later one replaces the data but
    // keeps the earlier position.
    auto same = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == monitor.rect; });
    if (same != map.end())
      same->second = std::move(meta);
    else
      map.emplace_back(monitor.rect, std::move(meta));
  }
  return map;
}

}  // namespace brilvane
