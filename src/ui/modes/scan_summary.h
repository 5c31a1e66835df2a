#pragma once
// The window-log lines that sum up a device scan: the HID enumeration counters, the first
// candidate endpoints, the identification outcome, the controller microphone and the number of
// devices found. A pure function of one transport-status reading and one HID scan record, so the
// lines are tested without a window. The lines are fixed English texts.
#include <cstddef>
#include <string>
#include <vector>

#include "app/routing/hid_scan.h"
#include "utils/json_convert.h"

namespace brilvane {

// At most this many HID candidates are written.
inline constexpr size_t SCAN_SUMMARY_CANDIDATES = 4;

// "1A86:2107@0xFF00": vendor id, product id and usage page in upper-case hexadecimal, at least
// four digits each.
std::string hid_candidate_text(const HidScanMatch& row);

// The lines in log order, from "HID scan: enumerated=…" to "Scanned <n> physical device(s)".
// `transport_status` is the controller's status map (missing counters count as 0, a missing
// connection flag as "no", missing or null texts as empty); `scan_info` may be null (no scan
// record: no candidate line).
std::vector<std::string> scan_summary_lines(const Json& transport_status, const HidScanInfo* scan_info,
                                            size_t device_count);

}  // namespace brilvane
