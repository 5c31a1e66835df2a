#pragma once
// Is an enumerated HID interface one of our own ambient-light controllers? The verdict with its
// reasons, the sort key of the HID scan and the choice of interfaces that get the identify
// handshake. Only strong matches (right ids, usage page and both name tokens) are ever identified:
// other vendors' receivers, keyboards or capture devices must never receive our reports.
//
// Pure functions of their arguments and the constants below: no state, any thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "transport/hid_backend.h"
#include "utils/json_convert.h"

namespace brilvane {

inline constexpr int BRILVANE_USB_VID = 0x1A86;
inline constexpr int BRILVANE_USB_PID = 0x2107;
inline constexpr int BRILVANE_USB_USAGE_PAGE = 0xFF00;
inline constexpr std::string_view BRILVANE_MANUFACTURER_TOKEN = "brilvane";
inline constexpr std::string_view BRILVANE_PRODUCT_TOKEN = "brilvane rgb";
// Descriptor words of other kinds of HID devices, in category order (see classify_endpoint).
inline constexpr std::array<std::string_view, 10> HIGH_RISK_HID_HINTS = {
    "receiver", "logitech", "mouse", "keyboard", "wireless", "aura", "video", "macrosilicon", "camera", "webcam"};

// One enumerated HID interface, as the HID layer lists it.
using DiscoveredEndpoint = HidEnumerationRecord;

// The verdict on one endpoint, a new record per call. Strings are kept as read; `descriptor` is
// "<product> <manufacturer>" trimmed at both ends and lower-cased. A strong match has confidence
// 100, priority 0, category "brilvane_hid" and exactly the four positive reasons; anything else
// has confidence 0, priority 99 and two to five reasons in check order.
struct EndpointClassification {
  int64_t vendor_id = 0;
  int64_t product_id = 0;
  int64_t usage_page = 0;
  std::string product_string;
  std::string manufacturer_string;
  std::string descriptor;
  int confidence = 0;
  int priority = 99;
  std::string category = "rejected_hid";
  std::vector<std::string> reasons;

  // The record with its ten keys in the order above, for status and diagnostic reports.
  Json to_json() const;
};

// Classifies against the constants above, never against configured ids.
EndpointClassification classify_endpoint(const DiscoveredEndpoint& endpoint);
// The same for a record with the keys `vendor_id`, `product_id`, `usage_page`, `product_string`
// and `manufacturer_string` (other keys ignored). An absent, null, zero or empty id counts as 0,
// an absent, null or empty string as the empty text. Throws std::invalid_argument for an id that
// is no integer (a number is cut toward zero, a text must spell a decimal integer).
EndpointClassification classify_endpoint(const Json& record);

// The scan's sort key: (priority, -confidence, descriptor). Strong matches sort first; within a
// group by descriptor in code-point order.
using EndpointPriority = std::tuple<int, int, std::string>;
EndpointPriority endpoint_priority(const DiscoveredEndpoint& endpoint);

// The endpoints to identify, in order: the strong matches of `endpoints` in input order, cut to the
// first max(2, limit), then every later endpoint with an already listed path dropped.
std::vector<DiscoveredEndpoint> identify_candidates(const std::vector<DiscoveredEndpoint>& endpoints, int64_t limit);

}  // namespace brilvane
