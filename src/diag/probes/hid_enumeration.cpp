/*
 * Builds three HID records for the diagnostic report. The benchmark hands its timed passes to the
 * probe runner together with a fallback record prepared beforehand. The two summaries work on the
 * JSON they are given and reach no device. Both check that a row is a record before reading its
 * fields, and both cap the rows they list while still reporting the full count.
 */
#include "diag/probes/hid_enumeration.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "diag/probes/ms_summary.h"
#include "diag/probes/probe_clock.h"
#include "diag/probes/record_reading.h"
#include "engine/error_text.h"

namespace brilvane {
namespace {

// Holds the shared pointer in a local, so the scan record stays alive while it is converted, even
// if a scan replaces it meanwhile. Without a scan record the result is an empty object.
Json scan_info_copy(const AppController& controller) {
  const std::shared_ptr<const HidScanInfo> info = controller.device_manager->last_hid_scan_info();
  return info ? info->to_json() : Json::object();
}

// Has the keys of a finished run except "timeout", which enumerate_passes adds as false. The scan
// info in it dates from before the passes.
Json enumeration_fallback(const AppController& controller) {
  Json fallback = Json::object();
  fallback["enumerate_latency"] = diag_ms_summary(std::vector<double>{});
  fallback["endpoint_counts"] = Json::array();
  fallback["last_scan_info"] = scan_info_copy(controller);
  fallback["errors"] = Json::array();
  return fallback;
}

// A pass that throws ends the loop, and what earlier passes measured is kept: if discovery throws
// in the second pass, the record has one time, one count and one error.
Json enumerate_passes(const AppController& controller) {
  std::vector<double> times_ms;
  Json counts = Json::array();
  Json errors = Json::array();
  try {
    for (int pass = 0; pass < HID_ENUMERATION_PASSES; ++pass) {
      const double before = probe_clock_s();
      const size_t endpoints = controller.device_manager->discover_hid_endpoints().size();
      times_ms.push_back((probe_clock_s() - before) * 1000.0);
      counts.push_back(static_cast<int64_t>(endpoints));
      probe_sleep(HID_ENUMERATION_PAUSE_S);
    }
  } catch (const std::exception& error) {
    errors.push_back(error_description(error));
  }
  Json result = Json::object();
  result["enumerate_latency"] = diag_ms_summary(times_ms);
  result["endpoint_counts"] = std::move(counts);
  result["last_scan_info"] = scan_info_copy(controller);
  result["errors"] = std::move(errors);
  result["timeout"] = false;
  return result;
}

const Json& require_record(const Json& value) {
  if (!value.is_object()) throw std::invalid_argument("a HID candidate is not a record");
  return value;
}

bool words_contain(const std::string& words, const char* part) { return words.find(part) != std::string::npos; }

template <size_t N>
bool words_contain_any(const std::string& words, const std::array<const char*, N>& parts) {
  for (const char* part : parts) {
    if (words_contain(words, part)) return true;
  }
  return false;
}

}  // namespace

Json diag_hid_enumeration_benchmark(ProbeRunner& runner, std::shared_ptr<AppController> controller) {
  // Must come before the move in the next statement, which leaves `controller` null.
  Json fallback = enumeration_fallback(*controller);
  return runner.run_with_timeout([controller = std::move(controller)] { return enumerate_passes(*controller); },
                                 HID_ENUMERATION_TIMEOUT_S, fallback);
}

// Matches substrings of the lower-cased product and manufacturer, so the words in the tables must
// be lower case too. The order of the rules decides rows that fit several: a product "Wireless
// Light Bar" contains both "light bar" and "wireless" and ends as probable_ambient because that
// rule comes first.
const char* hid_candidate_category(const Json& row) {
  const std::string raw_category = lower(trim(text_in(row, "category")));
  const std::string words = lower(text_in(row, "product_string") + " " + text_in(row, "manufacturer_string"));
  static constexpr std::array<const char*, 4> AMBIENT_WORDS = {"quorvale device", "ambient", "lightstrip", "light bar"};
  static constexpr std::array<const char*, 5> RECEIVER_WORDS = {"receiver", "logitech", "mouse", "keyboard",
                                                                "wireless"};
  static constexpr std::array<const char*, 2> MOTHERBOARD_WORDS = {"aura", "asus"};
  static constexpr std::array<const char*, 4> VIDEO_WORDS = {"video", "macrosilicon", "camera", "webcam"};
  if (raw_category == "brilvane_hid" || (words_contain(words, "brilvane") && words_contain(words, "brilvane rgb")) ||
      words_contain_any(words, AMBIENT_WORDS)) {
    return "probable_ambient";
  }
  if (words_contain_any(words, RECEIVER_WORDS)) return "receiver_like";
  if (words_contain_any(words, MOTHERBOARD_WORDS)) return "motherboard_like";
  if (words_contain_any(words, VIDEO_WORDS)) return "video_like";
  return "other_vendor_hid";
}

Json diag_hid_candidate_summary(const Json& hid_scan) {
  const Json rows = list_in(hid_scan, "matched");
  Json categories = Json::object();
  // Starting the counters at zero keeps categories without rows in the record and gives the
  // increment below a number to read. A name hid_candidate_category returns therefore has to be in
  // HID_CANDIDATE_CATEGORIES.
  for (const char* name : HID_CANDIDATE_CATEGORIES) categories[name] = 0;
  Json examples = Json::array();
  for (const Json& row : rows) {
    const char* category = hid_candidate_category(require_record(row));
    categories[category] = categories[category].get<int64_t>() + 1;
    // The limit applies to the examples alone: of 15 rows, all 15 are checked and counted, and 12
    // are listed.
    if (examples.size() < HID_CANDIDATE_EXAMPLES) {
      Json example = Json::object();
      example["product"] = text_in(row, "product_string");
      example["manufacturer"] = text_in(row, "manufacturer_string");
      example["usage_page"] = count_in(row, "usage_page");
      example["category"] = category;
      examples.push_back(std::move(example));
    }
  }
  Json summary = Json::object();
  summary["matched_total"] = static_cast<int64_t>(rows.size());
  summary["categories"] = std::move(categories);
  summary["examples"] = std::move(examples);
  return summary;
}

Json diag_identify_candidate_summary(const Json& items) {
  const Json list = list_value(items, "identify candidates");
  Json ordered = Json::array();
  for (const Json& item : list) {
    // Stops before the check, so items past the limit are not validated; with 10 items, count is
    // 10 and ordered holds 8.
    if (ordered.size() >= IDENTIFY_CANDIDATES_LISTED) break;
    require_record(item);
    Json entry = Json::object();
    entry["product_string"] = text_in(item, "product_string");
    entry["manufacturer_string"] = text_in(item, "manufacturer_string");
    entry["usage_page"] = count_in(item, "usage_page");
    entry["confidence"] = count_in(item, "confidence");
    entry["priority"] = count_in(item, "priority");
    entry["category"] = text_in(item, "category");
    entry["reasons"] = list_in(item, "reasons");
    ordered.push_back(std::move(entry));
  }
  Json summary = Json::object();
  summary["count"] = static_cast<int64_t>(list.size());
  summary["ordered"] = std::move(ordered);
  return summary;
}

}  // namespace brilvane
