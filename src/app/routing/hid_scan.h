#pragma once
// The HID scan's filtering and bookkeeping, apart from the enumeration itself: which enumerated
// interfaces are accepted as controller endpoints, in which order they are returned, and the
// record of the scan kept for the device scan log and the diagnostics.
//
// Plain values and a pure function: any thread.
#include <cstddef>
#include <string>
#include <vector>

#include "app/routing/endpoint_classification.h"
#include "transport/hid_backend.h"
#include "utils/json_convert.h"

namespace brilvane {

// At most this many match rows are kept in a scan record.
inline constexpr size_t HID_SCAN_MATCH_ROWS = 16;

// One accepted interface as the scan record lists it: its ids and strings (as enumerated) and its
// classification verdict.
struct HidScanMatch {
  int vendor_id = 0;
  int product_id = 0;
  int usage_page = 0;
  std::string product_string;
  std::string manufacturer_string;
  int confidence = 0;
  int priority = 99;
  std::string category;
  std::vector<std::string> reasons;

  Json to_json() const;
};

// The record of one completed scan. `filtered` counts every accepted interface; `matched` holds
// the first HID_SCAN_MATCH_ROWS of them in match-row order.
struct HidScanInfo {
  int enumerated = 0;
  int filtered = 0;
  std::vector<HidScanMatch> matched;

  // {"enumerated", "filtered", "matched": [rows with their nine keys]}.
  Json to_json() const;
};

struct HidScanResult {
  std::vector<DiscoveredEndpoint> endpoints;  // accepted, stably sorted by endpoint_priority
  HidScanInfo info;
};

// Filters enumerated rows: a row is accepted when it has a path, its ids and usage page equal the
// configured ones, its trimmed lower-cased manufacturer string holds BRILVANE_MANUFACTURER_TOKEN
// and its product string BRILVANE_PRODUCT_TOKEN. Match rows are stably sorted by (manufacturer
// token present ? 0 : 10, product string lower-cased but not trimmed) before the cut.
HidScanResult scan_hid_rows(const std::vector<HidEnumerationRecord>& rows, int64_t vid, int64_t pid,
                            int64_t usage_page);

}  // namespace brilvane
