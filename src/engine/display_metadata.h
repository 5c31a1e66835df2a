#pragma once
// Names, roles, short codes and physical sizes of the displays, gathered from the platform's
// display devices and their EDID. Used only to label the display list; never per frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/edid.h"
#include "platform/screen_capture.h"

namespace brilvane {

// What is known of one display.
struct DisplayMeta {
  std::string name;     // never empty
  std::string device;   // the output device that shows it
  bool primary = false;
  std::string code;     // up to 10 upper-case letters and digits, or 12 digits
  int size_mm_w = 0;    // 0 when no size is known
  int size_mm_h = 0;
  double diag_inch = 0.0;  // nearest tenth; 0.0 when no size is known
};

// Display metadata keyed by the display's rectangle, in enumeration order; a rectangle appears once.
using DisplayMetaMap = std::vector<std::pair<MonitorRect, DisplayMeta>>;

// A display device key with the machine-root prefix (any case), surrounding blanks and outer
// separators removed and "/" turned into "\"; empty when nothing remains.
std::string normalise_device_key(std::string_view device_key);

// The short code of a display: the last ten letters and digits of `raw` in upper case, or, when
// `raw` has none, |left|, |top|, width and height modulo 1000 as three digits each.
std::string display_code(std::string_view raw, const MonitorRect& rect);

// The EDID size of a device key read through `devices` (zeros on any failure or without a source).
EdidSize edid_size_for_device_key(DisplayDeviceSource* devices, const std::string& device_key);

// The metadata of every display that `devices` lists (empty without a source or when the
// enumeration fails).
DisplayMetaMap collect_display_meta(DisplayDeviceSource* devices);

}  // namespace brilvane
