/*
 * Reads one status map through small helpers that settle absent and null entries, then appends the
 * log lines in a fixed order. No state survives a call. The counter line and the closing device
 * count are unconditional, so the result has at least two lines; the lines between appear only
 * when their entry has something to say.
 */
#include "ui/modes/scan_summary.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace brilvane {
namespace {

// Absent and null entries both come back as "", so one empty() test decides whether a line is
// written.
std::string text_entry(const Json& status, const char* key) {
  const Json* value = find_member(status, key);
  if (!value || value->is_null()) return "";
  return std::string(trim(text_of(*value)));
}

// Keeps "not reported" apart from false: the microphone line is left out for nullopt but says "no"
// for false.
std::optional<bool> known_flag(const Json& status, const char* key) {
  const Json* value = find_member(status, key);
  if (!value || value->is_null()) return std::nullopt;
  return truth_value(*value);
}

// Negative values become 0 before the cast, which would turn -1 into FFFFFFFF. The width is a
// minimum: 26 gives "001A".
std::string hex4(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(std::max(0, value)));
  return text;
}

}  // namespace

std::string hid_candidate_text(const HidScanMatch& row) {
  return hex4(row.vendor_id) + ":" + hex4(row.product_id) + "@0x" + hex4(row.usage_page);
}

std::vector<std::string> scan_summary_lines(const Json& status, const HidScanInfo* scan_info, size_t device_count) {
  std::vector<std::string> lines;
  const int64_t identified = int_or(status, "identified", 0);
  const bool connected = known_flag(status, "hid_connected").value_or(false);
  lines.push_back("HID scan: enumerated=" + std::to_string(int_or(status, "enumerated", 0)) +
                  " filtered=" + std::to_string(int_or(status, "filtered", 0)) +
                  " identified=" + std::to_string(identified) + " failed=" + std::to_string(int_or(status, "failed", 0)) +
                  " connected=" + (connected ? "yes" : "no"));

  if (scan_info && !scan_info->matched.empty()) {
    std::string candidates;
    // With six matches the first four are listed and the line does not mention the rest.
    const size_t shown = std::min(scan_info->matched.size(), SCAN_SUMMARY_CANDIDATES);
    for (size_t i = 0; i < shown; ++i) candidates += (i ? " | " : "") + hid_candidate_text(scan_info->matched[i]);
    lines.push_back("HID candidates: " + candidates);
  }

  const std::string identify_error = text_entry(status, "last_identify_error");
  if (!identify_error.empty())
    lines.push_back((identified <= 0 ? "HID identify error: " : "HID probe warning: ") + identify_error);
  const std::string identify_rx = text_entry(status, "last_identify_rx_hex");
  if (!identify_rx.empty()) lines.push_back("HID identify rx: " + identify_rx);
  // Tests whether the flag was reported, not its value.
  if (const std::optional<bool> microphone = known_flag(status, "controller_has_microphone"))
    lines.push_back(std::string("Controller microphone: ") + (*microphone ? "yes" : "no"));
  const std::string microphone_error = text_entry(status, "last_mic_status_error");
  if (!microphone_error.empty()) lines.push_back("Controller microphone read warning: " + microphone_error);

  lines.push_back("Scanned " + std::to_string(device_count) + " physical device(s)");
  return lines;
}

}  // namespace brilvane
